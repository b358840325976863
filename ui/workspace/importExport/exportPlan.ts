// What a Markdown export writes: texts, file names and image lists, and the status it reports.
// Pure functions; the hooks call the commands with what these give.
import type { ImageRef, MarkdownExportModule } from "../../editor/markdown";
import { basename } from "../../editor/markdown";
import { DEFAULT_TITLE } from "../settings/constants";
import { exportPageFileName, sanitizeExportFileName, sanitizeExportName } from "../shared/names";

export interface ExportFile {
  relativePath: string;
  content: string;
}

export interface ExportAssetRef {
  assetId: string;
  ext: string;
}

export interface BundleCounts {
  written: number;
  skipped: number;
  overwritten: number;
}

export interface AssetCounts {
  copied: number;
  skipped: number;
  overwritten: number;
  missing: number;
}

/** A page as the export reads it. */
export interface ExportPage {
  id: string;
  title: string;
  folderId?: string | null;
  content: unknown;
}

/** Trimmed, and ended with one line feed unless empty. */
export function finishMarkdownText(text: string): string {
  const trimmed = text.trim();
  return trimmed === "" ? "" : `${trimmed}\n`;
}

/** The chosen save path, with ".md" added unless its extension already is md. */
export function withMarkdownExtension(path: string): string {
  const name = basename(path);
  const dot = name.lastIndexOf(".");
  const ext = dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
  return ext === "md" ? path : `${path}.md`;
}

function imageSource(prefix: string) {
  return (assetId: string, ext: string) => {
    const id = assetId.trim();
    const extension = ext.trim().toLowerCase();
    return id === "" || extension === "" ? "" : `${prefix}/${id}.${extension}`;
  };
}

/** Image references trimmed and normalised, each pair once, in order; empty ones left out. */
export function exportImageRefs(refs: readonly ImageRef[], into: ExportAssetRef[] = [], seen = new Set<string>()): ExportAssetRef[] {
  for (const ref of refs) {
    const assetId = ref.assetId.trim();
    let ext = ref.ext.trim().toLowerCase();
    if (ext === "jpeg") ext = "jpg";
    const key = `${assetId}.${ext}`;
    if (assetId === "" || ext === "" || seen.has(key)) continue;
    seen.add(key);
    into.push({ assetId, ext });
  }
  return into;
}

/** The Markdown of one page exported on its own, its images beside it in "assets". */
export function singlePageExport(module: MarkdownExportModule, content: unknown): { text: string; assets: ExportAssetRef[] } {
  const text = module.serializeJsonToMarkdown(content, { dropUnderline: true, imageSourceResolver: imageSource("assets") });
  return { text: finishMarkdownText(text), assets: exportImageRefs(module.collectImageRefsFromJson(content)) };
}

/**
 * Every page of an all-pages export: "<title> (<id8>).md" at the top, or inside
 * "<folder> (<id8>)" for pages in a folder, whose images are one level up.
 */
export function bundleExport(
  module: MarkdownExportModule,
  pages: readonly ExportPage[],
  folders: ReadonlyArray<{ id: string; name: string }>,
): { files: ExportFile[]; assets: ExportAssetRef[] } {
  const folderNames = new Map(folders.map((folder) => [folder.id, folder.name]));
  const files: ExportFile[] = [];
  const assets: ExportAssetRef[] = [];
  const seen = new Set<string>();
  for (const page of pages) {
    const fileName = exportPageFileName(page.title, page.id);
    const folderId = page.folderId ?? null;
    const folderDir = folderId === null ? null : `${sanitizeExportName(folderNames.get(folderId) ?? "Folder", "Folder")} (${folderId.slice(0, 8)})`;
    const text = module.serializeJsonToMarkdown(page.content, {
      dropUnderline: true,
      imageSourceResolver: imageSource(folderDir === null ? "assets" : "../assets"),
    });
    files.push({ relativePath: folderDir === null ? fileName : `${folderDir}/${fileName}`, content: finishMarkdownText(text) });
    exportImageRefs(module.collectImageRefsFromJson(page.content), assets, seen);
  }
  return { files, assets };
}

/** The name the save dialog offers for one page. */
export function singlePageFileName(title: string): string {
  return `${sanitizeExportFileName(title.trim() === "" ? DEFAULT_TITLE : title, DEFAULT_TITLE)}.md`;
}

export function singleExportStatusMessage(assets: AssetCounts | null): string {
  let message = "Markdown export complete";
  if (assets) {
    message += `, ${assets.copied} assets copied`;
    if (assets.overwritten > 0) message += `, ${assets.overwritten} assets overwritten`;
    if (assets.missing > 0) message += `, ${assets.missing} assets missing`;
  }
  return message;
}

export function bundleExportStatusMessage(folderName: string, files: BundleCounts, assets: AssetCounts): string {
  const parts = [`${files.written} .md written`];
  if (files.overwritten > 0) parts.push(`${files.overwritten} .md overwritten`);
  if (files.skipped > 0) parts.push(`${files.skipped} .md skipped`);
  parts.push(`${assets.copied} assets copied`);
  if (assets.overwritten > 0) parts.push(`${assets.overwritten} assets overwritten`);
  if (assets.skipped > 0) parts.push(`${assets.skipped} assets skipped`);
  if (assets.missing > 0) parts.push(`${assets.missing} assets missing`);
  return `Export complete (${folderName}): ${parts.join(", ")}.`;
}
