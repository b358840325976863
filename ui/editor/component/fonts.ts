export type EditorFontFamily = "default" | "lora" | "newsreader" | "dm-sans" | "ibm-plex-mono";

/** CSS font families of the font setting; "default" leaves the surface's own family. */
export const EDITOR_FONT_FAMILIES: Readonly<Record<EditorFontFamily, string | null>> = {
  default: null,
  lora: "'Lora', Georgia, serif",
  newsreader: "'Newsreader', Georgia, serif",
  "dm-sans": "'DM Sans', -apple-system, BlinkMacSystemFont, sans-serif",
  "ibm-plex-mono": "'IBM Plex Mono', ui-monospace, monospace",
};

export function editorFontFamily(key: string | undefined): string | null {
  if (!key || !Object.prototype.hasOwnProperty.call(EDITOR_FONT_FAMILIES, key)) return null;
  return EDITOR_FONT_FAMILIES[key as EditorFontFamily];
}
