// Every custom property a style sheet reads must be defined, so nothing falls back to a light
// colour in the dark theme; the dark set may only override tokens the light set defines.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const uiRoot = join(import.meta.dirname, "..");

function styleSheets(dir: string): string[] {
  const found: string[] = [];
  for (const name of readdirSync(dir)) {
    if (name === "node_modules") continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) found.push(...styleSheets(path));
    else if (name.endsWith(".css")) found.push(path);
  }
  return found;
}

function block(css: string, selector: string): string {
  const start = css.indexOf(`${selector} {`);
  expect(start, selector).toBeGreaterThanOrEqual(0);
  return css.slice(start, css.indexOf("\n}", start));
}

const declared = (css: string) => new Set([...css.matchAll(/(--[a-z0-9-]+)\s*:/g)].map((m) => m[1]));

// Set from script on elements at run time (font size and family, list start, page width, print width).
const SET_BY_SCRIPT = new Set([
  "--editor-font-size",
  "--editor-font-family",
  "--ol-start",
  "--editor-surface-max-width",
  "--velmor-export-image-width",
  "--hover-tooltip-start-scale",
]);

describe("theme tokens", () => {
  const theme = readFileSync(join(uiRoot, "assets/theme.css"), "utf8");
  const light = declared(block(theme, ":root"));
  const dark = declared(block(theme, ':root[data-theme="dark"]'));

  it("overrides in dark only tokens the light set defines", () => {
    expect([...dark].filter((token) => !light.has(token))).toEqual([]);
    expect(dark.size).toBeGreaterThan(40);
  });

  it("defines every token the style sheets read", () => {
    const sheets = styleSheets(uiRoot);
    const defined = new Set<string>(SET_BY_SCRIPT);
    for (const sheet of sheets) for (const token of declared(readFileSync(sheet, "utf8"))) defined.add(token);
    const missing: string[] = [];
    for (const sheet of sheets) {
      for (const match of readFileSync(sheet, "utf8").matchAll(/var\(\s*(--[a-z0-9-]+)/g)) {
        if (!defined.has(match[1])) missing.push(`${sheet.slice(uiRoot.length + 1)}: ${match[1]}`);
      }
    }
    expect(missing).toEqual([]);
  });
});

describe("pseudo-elements", () => {
  // The base rule sizes elements' boxes only (matching every element's ::before and ::after
  // doubles WebKit's style work), so a pseudo-element's own rule must size it the same way.
  it("sizes every pseudo-element a sheet makes by its border box", () => {
    const unsized: string[] = [];
    for (const sheet of styleSheets(uiRoot)) {
      const css = readFileSync(sheet, "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
      for (const [, selector, body] of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
        const makesOne = /::?(before|after)\b/.test(selector) && /(^|[;\s])content\s*:/.test(body);
        if (makesOne && !/box-sizing\s*:\s*border-box/.test(body)) {
          unsized.push(`${sheet.slice(uiRoot.length + 1)}: ${selector.trim().replace(/\s+/g, " ")}`);
        }
      }
    }
    expect(unsized).toEqual([]);
  });

  it("leaves pseudo-elements out of the base rule", () => {
    const theme = readFileSync(join(uiRoot, "assets/theme.css"), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
    expect(theme).not.toMatch(/(^|[,}\s])\*::?(before|after)\s*[,{]/);
  });
});

describe("the Lora faces", () => {
  const css = readFileSync(join(uiRoot, "assets/fonts.css"), "utf8");
  const faces = [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map((m) => ({
    family: /font-family:\s*"([^"]+)"/.exec(m[1])?.[1],
    style: /font-style:\s*(\w+)/.exec(m[1])?.[1],
    weight: Number(/font-weight:\s*(\d+)/.exec(m[1])?.[1]),
    file: /url\("([^"]+)"\)/.exec(m[1])?.[1] ?? "",
    latinExtended: m[1].includes("U+0100-02BA"),
  }));

  // The browser's choice among static faces for a wanted weight (CSS Fonts, font matching).
  function matchedWeight(weights: number[], wanted: number): number {
    const below = weights.filter((w) => w <= wanted).sort((a, b) => b - a);
    const above = weights.filter((w) => w > wanted).sort((a, b) => a - b);
    if (wanted > 500) return [...weights.filter((w) => w >= wanted).sort((a, b) => a - b), ...below][0];
    if (wanted >= 400) {
      const upTo500 = above.filter((w) => w <= 500);
      return [...below.filter((w) => w >= 400 || w === wanted), ...upTo500, ...below, ...above][0];
    }
    return [...below, ...above][0];
  }

  it("draw the editor's plain text, bold and title each in a face of its own weight, in both styles and ranges", () => {
    for (const style of ["normal", "italic"]) {
      for (const latinExtended of [false, true]) {
        const loaded = faces.filter((f) => f.family === "Lora" && f.style === style && f.latinExtended === latinExtended);
        for (const face of loaded) expect(face.file, face.file).toContain(`-${face.weight}-${style}.woff2`);
        const weights = loaded.map((f) => f.weight);
        // Body text 365, bold 600, the title 700 (editor.css).
        const drawn = [365, 600, 700].map((wanted) => matchedWeight(weights, wanted));
        expect(drawn, `${style}, latin extended: ${latinExtended}`).toEqual([400, 600, 700]);
      }
    }
    // The brand name keeps its 600 face.
    expect(faces.some((f) => f.family === "Lora" && f.style === "normal" && f.weight === 600)).toBe(true);
  });
});
