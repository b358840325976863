const LABEL_PREFIX = "editor-";

/** "editor-" and the page id without characters outside A–Z, a–z, 0–9, "_", "." and "-", cut to 80. */
export function editorWindowLabel(pageId: string): string {
  return (LABEL_PREFIX + pageId.replace(/[^A-Za-z0-9_.-]/g, "")).slice(0, 80);
}

export function editorWindowUrl(pageId: string): string {
  return `index.html?mode=editor&pageId=${encodeURIComponent(pageId)}`;
}

export const EDITOR_WINDOW_OPTIONS = {
  title: "Velmor",
  width: 720,
  height: 600,
  minWidth: 480,
  minHeight: 400,
  center: true,
  titleBarStyle: "overlay",
  hiddenTitle: true,
} as const;
