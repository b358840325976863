// The page as print shows it: title and body HTML, built from the stored document JSON (never
// from the editor's views), with figures that load their full-size images.
import { generateHTML, type AnyExtension, type JSONContent } from "@tiptap/core";
import { extractDocumentTitle } from "../../editor/document/documentText";
import { normalizeDocument } from "../../editor/document/normalizeDocument";
import { DEFAULT_TITLE } from "../settings/constants";
import { escapeHtml } from "../shared/html";
import { preparePdfImageFigures, resolveImageSourcesForExport, type AssetPathLookup } from "../shared/images";
import { sanitizeExportFileName } from "../shared/names";
import { printExtensions } from "./printExtensions";

export interface PrintTree {
  /** The title as printed above the body. */
  title: string;
  /** The window title while printing: the print dialog proposes it as the file name. */
  fileName: string;
  /** The body's HTML, the title node left out. */
  bodyHtml: string;
}

export function printTitle(content: unknown, storedTitle: string | undefined): string {
  const fromDocument = extractDocumentTitle(content);
  if (fromDocument !== "") return fromDocument;
  return storedTitle && storedTitle.trim() !== "" ? storedTitle : DEFAULT_TITLE;
}

/** The body HTML of an already-normalised document whose figures carry their sources. */
export function printBodyHtml(doc: JSONContent, extensions: AnyExtension[] = printExtensions()): string {
  const content = doc.content ?? [];
  const body = content[0]?.type === "title" ? content.slice(1) : content;
  return preparePdfImageFigures(generateHTML({ ...doc, content: body }, extensions));
}

export async function buildPrintTree(
  page: { title?: string; content: unknown },
  lookup?: AssetPathLookup,
): Promise<PrintTree> {
  const doc = normalizeDocument(page.content);
  const title = printTitle(doc, page.title);
  const withSources = await resolveImageSourcesForExport(doc, lookup);
  return { title, fileName: sanitizeExportFileName(title, DEFAULT_TITLE), bodyHtml: printBodyHtml(withSources as JSONContent) };
}

export function printContainerHtml(tree: Pick<PrintTree, "title" | "bodyHtml">): string {
  return (
    `<main class="velmor-pdf-document"><h1 class="velmor-pdf-title">${escapeHtml(tree.title)}</h1>` +
    `<article class="velmor-pdf-content">${tree.bodyHtml}</article></main>`
  );
}
