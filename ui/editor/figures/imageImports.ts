// Images entering and leaving a page: files from a paste or drop, the system clipboard's image,
// and a figure copied to the system clipboard.
import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { hasNativeBridge } from "../../shell/bridge";
import { invoke } from "../../shell/invoke";
import { buildFigurePayloadText, readFigurePayload, recentCopyPayload, type FigureClipboardPayload } from "./figurePayload";
import { resolveFigurePath } from "./figurePath";
import { beginImport, settleImport } from "./importsInFlight";
import { imageInsertionPoint } from "./insertionPoints";
import { fillPlaceholder, insertPlaceholders, removePlaceholder, type StoredAsset } from "./placeholders";

export const IMAGE_ACTION_ERROR_EVENT = "velmor:image-action-error";
export const CLIPBOARD_IMPORT_COMPLETE_EVENT = "velmor:clipboard-import-complete";
export const CLIPBOARD_IMPORT_FAILED_EVENT = "velmor:clipboard-import-failed";

export const SUPPORTED_IMAGE_TYPES = ["image/png", "image/jpeg", "image/gif", "image/webp"];
const IMAGE_NAME = /\.(png|jpe?g|gif|webp)$/i;

export const MESSAGES = {
  pathMissing: "Image file path is missing. Reinsert the image and try again.",
  copyFailed: "Failed to copy image to the clipboard.",
  importFailed: "Failed to import a dropped image.",
  pasteFailed: "Failed to paste image from clipboard.",
  replaceGone: "The image could not be replaced: it is no longer in the note.",
} as const;

export function reportImageError(message: string): void {
  window.dispatchEvent(new CustomEvent(IMAGE_ACTION_ERROR_EVENT, { detail: { message } }));
}

export function isSupportedImageFile(file: { type: string }): boolean {
  return SUPPORTED_IMAGE_TYPES.includes(file.type);
}

export function isImageFileName(name: string): boolean {
  return IMAGE_NAME.test(name.trim());
}

export interface ImportFilesOptions {
  payload: FigureClipboardPayload | null;
  useCache: boolean;
}

/** Stores the image files one at a time, each into its own placeholder; answers how many took part. */
export async function importImageFiles(editor: Editor, files: readonly File[], pos: number, options: ImportFilesOptions): Promise<number> {
  if (!hasNativeBridge()) return 0;
  const images = files.filter(isSupportedImageFile);
  if (images.length === 0) return 0;
  const ids = insertPlaceholders(editor, imageInsertionPoint(editor.state.doc, pos), images.length);
  const failed = (importId: string) => {
    removePlaceholder(editor, importId);
    reportImageError(MESSAGES.importFailed);
  };
  for (const importId of ids) beginImport(editor, importId, () => failed(importId));
  for (const [index, file] of images.entries()) {
    const importId = ids[index];
    try {
      const bytes = Array.from(new Uint8Array(await file.arrayBuffer()));
      const asset = await invoke<StoredAsset>("write_image_bytes", { bytes, mime: file.type, sourceName: file.name || null });
      const payload =
        index === 0 && options.payload ? options.payload : options.useCache ? recentCopyPayload(asset.assetId) : null;
      if (settleImport(editor, importId)) fillPlaceholder(editor, importId, asset, payload);
    } catch (error) {
      console.error("[image] Failed to import a dropped image:", error);
      if (settleImport(editor, importId)) failed(importId);
    }
  }
  return images.length;
}

export type ClipboardImportResult = "coming" | "none" | "failed";

/** Imports the system clipboard's image into a placeholder at `at` (an insertion point). */
export async function importClipboardImageAt(editor: Editor, at: number): Promise<ClipboardImportResult> {
  if (!hasNativeBridge()) return "none";
  const [importId] = insertPlaceholders(editor, at, 1);
  let payload: FigureClipboardPayload | null = null;
  let settled = false;
  const stop = () => {
    window.removeEventListener(CLIPBOARD_IMPORT_COMPLETE_EVENT, onComplete);
    window.removeEventListener(CLIPBOARD_IMPORT_FAILED_EVENT, onFailed);
    settleImport(editor, importId);
  };
  // A page left before the image arrived gives up on it: the user is told it did not come.
  beginImport(editor, importId, () => {
    settled = true;
    stop();
    removePlaceholder(editor, importId);
    reportImageError(MESSAGES.pasteFailed);
  });
  // Each outcome names the paste it answers; one for another paste (this window's or another's)
  // is left to that paste.
  const isOurs = (event: Event) => {
    const named = ((event as CustomEvent).detail as { importId?: unknown } | null)?.importId;
    return typeof named !== "string" || named === importId;
  };
  const onComplete = (event: Event) => {
    if (settled || !isOurs(event)) return;
    settled = true;
    stop();
    const asset = ((event as CustomEvent).detail as { asset?: StoredAsset } | null)?.asset;
    if (!asset) {
      removePlaceholder(editor, importId);
      reportImageError(MESSAGES.pasteFailed);
      return;
    }
    fillPlaceholder(editor, importId, asset, payload ?? recentCopyPayload(asset.assetId));
  };
  const onFailed = (event: Event) => {
    if (settled || !isOurs(event)) return;
    settled = true;
    stop();
    removePlaceholder(editor, importId);
    reportImageError(MESSAGES.pasteFailed);
  };
  window.addEventListener(CLIPBOARD_IMPORT_COMPLETE_EVENT, onComplete);
  window.addEventListener(CLIPBOARD_IMPORT_FAILED_EVENT, onFailed);
  try {
    const answer = await invoke<unknown>("import_image_from_clipboard", { importId });
    if (answer === null || answer === undefined) {
      settled = true;
      stop();
      removePlaceholder(editor, importId);
      return "none";
    }
    payload = readFigurePayload(answer);
    return "coming";
  } catch (error) {
    settled = true;
    stop();
    console.error("[image] Failed to import image from clipboard:", error);
    removePlaceholder(editor, importId);
    return "failed";
  }
}

export function figureAt(editor: Editor, pos: number): ProseMirrorNode | null {
  if (pos < 0 || pos > editor.state.doc.content.size) return null;
  const node = editor.state.doc.nodeAt(pos);
  return node && node.type.name === "imageFigure" ? node : null;
}

/**
 * Puts a figure's image and presentation on the system clipboard; a cut then removes the
 * figure, but only if the same figure is still where it was.
 */
export async function copyFigureToSystemClipboard(editor: Editor, pos: number, mode: "copy" | "cut"): Promise<boolean> {
  const node = figureAt(editor, pos);
  if (!node) return false;
  const resolved = await resolveFigurePath(node.attrs, false);
  if (resolved.kind !== "resolved") {
    reportImageError(MESSAGES.pathMissing);
    return false;
  }
  try {
    await invoke("copy_image_to_clipboard", { path: resolved.path, velmorPayload: buildFigurePayloadText(node) });
  } catch (error) {
    console.error("[image] Failed to copy image to clipboard:", error);
    reportImageError(MESSAGES.copyFailed);
    return false;
  }
  if (mode === "cut" && !editor.isDestroyed) {
    const still = figureAt(editor, pos);
    if (still && still.nodeSize === node.nodeSize && still.attrs.assetId === node.attrs.assetId) {
      const { state, view } = editor;
      view.dispatch(state.tr.delete(pos, pos + still.nodeSize).scrollIntoView());
    }
  }
  return true;
}
