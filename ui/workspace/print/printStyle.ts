// The print style sheet: a page printed looks like paper whatever the app's theme is.
import type { FontFamily } from "../settings/appSettings";

export const PRINT_STYLE_ATTRIBUTE = "data-velmor-print";
export const PRINT_CONTAINER_ID = "velmor-print-container";

const PRINT_FONTS: Record<string, string> = {
  lora: "'Lora', Georgia, serif",
  newsreader: "'Newsreader', Georgia, serif",
  "dm-sans": "'DM Sans', -apple-system, BlinkMacSystemFont, sans-serif",
  "ibm-plex-mono": "'IBM Plex Mono', ui-monospace, monospace",
};
const DEFAULT_PRINT_FONT = "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif";

export const PRINT_COLOURS = {
  text: "#2d2d2d",
  muted: "#999",
  rule: "rgba(0, 0, 0, 0.055)",
  // The editor's own highlight (editor.css), so the paper shows the colour the page shows.
  highlight: "#5db88a61",
  strike: "rgba(0, 0, 0, 0.4)",
  background: "#ffffff",
  tick: "#5db88a",
  checkboxBorder: "rgba(0, 0, 0, 0.45)",
} as const;

export const PRINT_IMAGE_MAX_HEIGHT = "225mm";

export function printFontFamily(family: FontFamily | string | undefined): string {
  return (family !== undefined && Object.hasOwn(PRINT_FONTS, family) ? PRINT_FONTS[family] : undefined) ?? DEFAULT_PRINT_FONT;
}

/** Base size (13..24 px, 17 when unset) and the checkbox size derived from it. */
export function printSizes(fontSize: number | undefined): { base: number; checkbox: number } {
  const raw = typeof fontSize === "number" && Number.isFinite(fontSize) && fontSize !== 0 ? fontSize : 17;
  const base = Math.min(24, Math.max(13, raw));
  return { base, checkbox: Math.max(14, Math.round(base * 0.94)) };
}

const TICK_SVG =
  "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 12 9'%3E%3Cpolyline points='1,5 4,8 11,1' fill='none' stroke='white' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/%3E%3C/svg%3E\")";

export function buildPdfTaskListCss(checkbox: number, border: string, tick: string, muted: string, strike: string): string {
  const box = Math.max(12, checkbox - 2);
  const c = `#${PRINT_CONTAINER_ID}`;
  return `
  ${c} ul, ${c} ol { margin: 0 0 0.9em; padding-inline-start: 1.4em; }
  ${c} ul:not([data-type="taskList"]) > li, ${c} ol > li { margin: 0.35em 0; }
  ${c} li > p { margin: 0; }
  ${c} ol > li::marker { unicode-bidi: isolate; direction: ltr; }
  ${c} ul[data-type="taskList"] { list-style: none; padding: 0; margin: 0; }
  ${c} ul[data-type="taskList"] > li[data-type="taskItem"] { display: flex; align-items: flex-start; gap: 0.5em; }
  ${c} ul[data-type="taskList"] > li[data-type="taskItem"] + li[data-type="taskItem"] { margin-top: 0.2em; }
  ${c} li[data-type="taskItem"] ul, ${c} li[data-type="taskItem"] ol { margin-inline-start: 1.4em; margin-top: 0.2em; }
  ${c} li[data-type="taskItem"] > label {
    flex: none; position: relative; width: ${checkbox}px; height: ${checkbox}px; margin-top: 0.15em;
    display: flex; align-items: center; justify-content: center;
  }
  ${c} li[data-type="taskItem"] > label > input { position: absolute; opacity: 0; width: 0; height: 0; margin: 0; }
  ${c} li[data-type="taskItem"] > label > span {
    display: block; box-sizing: border-box; width: ${box}px; height: ${box}px;
    border: 1.5px solid ${border}; border-radius: 2px; background: transparent;
  }
  ${c} li[data-type="taskItem"][data-checked="true"] > label > span {
    background: ${tick} ${TICK_SVG} center / 10px 8px no-repeat; border-color: ${tick};
  }
  ${c} li[data-type="taskItem"] > div { flex: 1 1 auto; min-width: 0; }
  ${c} li[data-type="taskItem"] > div > p { margin: 0; }
  ${c} li[data-type="taskItem"][data-checked="true"] > div { text-decoration: line-through; text-decoration-color: ${strike}; color: ${muted}; }
`;
}

export function buildPrintCss(settings: { fontFamily?: string; fontSize?: number }): string {
  const { base, checkbox } = printSizes(settings.fontSize);
  const k = PRINT_COLOURS;
  const c = `#${PRINT_CONTAINER_ID}`;
  return `
${c} { display: none; }
@media print {
  @page { margin: 16mm; }
  html, body { background: ${k.background} !important; color: ${k.text} !important; margin: 0 !important; padding: 0 !important;
    height: auto !important; min-height: 0 !important; overflow: visible !important; }
  body > *:not(${c}) { display: none !important; }
  ${c} {
    display: block; margin: 0; padding: 0; background: ${k.background}; color: ${k.text};
    font-family: ${printFontFamily(settings.fontFamily)}; font-size: ${base}px; line-height: 1.4;
    -webkit-print-color-adjust: exact; print-color-adjust: exact;
  }
  ${c} .velmor-pdf-document { box-sizing: border-box; width: 100%; max-width: 760px; margin: 0 auto; padding: 1.65em 1.2em 2.1em; }
  ${c} .velmor-pdf-title { margin: 0 0 1.05em; font-size: ${base * 2.5}px; font-weight: 700; line-height: 1.1; letter-spacing: -0.01em; }
  ${c} .velmor-pdf-content { font-size: ${base}px; line-height: 1.4; text-align: start; }
  ${c} p { margin: 0 0 0.9em; }
  ${c} p, ${c} li, ${c} td, ${c} th, ${c} blockquote { overflow-wrap: anywhere; }
  ${c} .velmor-pdf-content h1 { font-size: ${base * 1.75}px; font-weight: 600; line-height: 1.2; margin: 1em 0 0.35em; }
  ${c} .velmor-pdf-content h2 { font-size: ${base * 1.375}px; font-weight: 550; line-height: 1.25; margin: 1em 0 0.3em; }
  ${c} .velmor-pdf-content h3 { font-size: ${base * 1.125}px; font-weight: 550; line-height: 1.3; margin: 0.95em 0 0.25em; }
  ${c} blockquote { margin: 0.9em 0; padding: 0; padding-inline-start: 1em; border-inline-start: 3px solid ${k.rule}; }
${buildPdfTaskListCss(checkbox, k.checkboxBorder, k.tick, k.muted, k.strike)}
  ${c} a { color: inherit; text-decoration: underline; }
  ${c} mark { background: ${k.highlight}; color: inherit; }
  ${c} hr { border: none; border-top: 1px solid ${k.rule}; margin: 1.2em 0; }
  ${c} table { width: 100%; border-collapse: collapse; margin: 1em 0; }
  ${c} td, ${c} th { border: 1px solid ${k.rule}; padding: 0.45em 0.55em; vertical-align: top; text-align: start; }
  ${c} td > p, ${c} th > p { margin: 0; }
  ${c} figure.velmor-pdf-image-figure { margin: 1em 0; break-inside: avoid; page-break-inside: avoid; }
  ${c} .velmor-pdf-image { display: block; width: var(--velmor-export-image-width, 100%); max-width: 100%; height: auto; }
  /* A figure is never split across pages: an image taller than a page is drawn smaller, whole,
     with room left for its caption on the shortest common paper (Letter, 16 mm margins). */
  ${c} .velmor-pdf-image { max-height: ${PRINT_IMAGE_MAX_HEIGHT}; object-fit: contain; object-position: left top; }
  ${c} figure[data-export-align="center"] .velmor-pdf-image { margin-inline: auto; object-position: center top; }
  ${c} figure[data-export-align="right"] .velmor-pdf-image { margin-inline-start: auto; object-position: right top; }
  ${c} figure[data-export-align="full"] .velmor-pdf-image { width: 100%; }
  ${c} figure[data-type="imageFigure"] figcaption { margin-top: 0.45em; color: ${k.muted}; font-size: 0.92em; }
}
`;
}
