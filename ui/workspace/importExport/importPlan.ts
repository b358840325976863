// What a Markdown import needs to know before it calls anything: the title a file falls back
// to, the local images it refers to, and the summary it reports.
import { basename, collectMarkdownImages, resolveMarkdownImagePath } from "../../editor/markdown";
import { DEFAULT_TITLE } from "../settings/constants";

/** The file's name without a final ".md" or ".markdown" (any case), trimmed, or "Untitled". */
export function importFallbackTitle(path: string): string {
  const name = basename(path).replace(/\.(md|markdown)$/i, "").trim();
  return name === "" ? DEFAULT_TITLE : name;
}

/** Each local image of the text once by its lookup key (the first wins), with its file's path. */
export function importImageFiles(markdownPath: string, markdown: string): Map<string, string> {
  const files = new Map<string, string>();
  for (const { src } of collectMarkdownImages(markdown)) {
    const located = resolveMarkdownImagePath(markdownPath, src);
    if (located && !files.has(located.key)) files.set(located.key, located.absPath);
  }
  return files;
}

const counted = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** "Imported 2 notes. 1 file failed. 3 images could not be imported." without the parts at zero. */
export function importSummaryMessage(imported: number, failedFiles: number, unresolvedImages: number): string {
  let message = `Imported ${counted(imported, "note")}.`;
  if (failedFiles > 0) message += ` ${counted(failedFiles, "file")} failed.`;
  if (unresolvedImages > 0) message += ` ${counted(unresolvedImages, "image")} could not be imported.`;
  return message;
}
