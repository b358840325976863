// The Markdown export conversion is fetched the first time an export needs it. Every caller
// shares one load; a failed load stays failed until the interface reloads.
export type MarkdownExportModule = typeof import("./markdownExport");

let pending: Promise<MarkdownExportModule> | null = null;

export function loadMarkdownExportModule(): Promise<MarkdownExportModule> {
  pending ??= import("./markdownExport");
  return pending;
}
