// Markdown import (loaded with the caller) and the on-demand export module.
export { markdownToDocument, type MarkdownDocument, type MarkdownToDocumentOptions, type ResolvedMarkdownImage } from "./markdownToDocument";
export { collectMarkdownImages, markdownImageKey, resolveMarkdownImagePath, type MarkdownImage, type MarkdownImagePath } from "./markdownImages";
export { loadMarkdownExportModule, type MarkdownExportModule } from "./exportModule";
export type { ImageRef, SerializeMarkdownOptions } from "./markdownExport";
export { basename, dirname, isAbsolute, resolvePath } from "./posixPath";
