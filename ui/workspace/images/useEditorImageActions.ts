// Images chosen in the file dialog or dropped on the window, stored natively, then placed as
// figures in the page they were given to (leaving it waits for them, bounded).
import { useCallback, type RefObject } from "react";
import type { ImageInsertRecord, PageEditorHandle, PendingImageInsertion } from "../../editor";
import { open } from "../../shell/dialogs";
import { invoke } from "../../shell/invoke";
import { IMAGE_ACTION_ERROR_EVENT } from "../controller/useSaveIndicator";

export const IMAGE_DIALOG_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "heic", "heif"];
export const NO_IMAGES_IMPORTED = "No images were imported.";

interface AssetMeta {
  assetId: string;
  ext: string;
  mime: string;
  width?: number | null;
  height?: number | null;
}

export function reportImageActionError(message: string): void {
  window.dispatchEvent(new CustomEvent(IMAGE_ACTION_ERROR_EVENT, { detail: { message } }));
}

function messageOf(error: unknown, fallback: string): string {
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    const message = (error as { message: string }).message.trim();
    if (message) return message;
  }
  return typeof error === "string" && error.trim() ? error : fallback;
}

export function insertRecordsOf(assets: readonly AssetMeta[]): ImageInsertRecord[] {
  return assets.map((asset) => ({
    assetId: asset.assetId,
    ext: asset.ext,
    mime: asset.mime,
    naturalWidth: asset.width ?? null,
    naturalHeight: asset.height ?? null,
  }));
}

/**
 * Answers whether a figure was inserted (a drop's source is told so). Leaving the page waits for
 * the import; one it gave up on has been reported already and its late answer is dropped.
 */
async function importAndInsert(place: PendingImageInsertion, paths: string[], fallback: string, emptyMessage: string | null): Promise<boolean> {
  place.storing(fallback);
  try {
    const assets = await invoke<AssetMeta[]>("import_image_paths", { paths });
    if (!Array.isArray(assets) || assets.length === 0) {
      if (place.cancel() && emptyMessage) reportImageActionError(emptyMessage);
      return false;
    }
    return place.insert(insertRecordsOf(assets));
  } catch (error) {
    if (place.cancel()) reportImageActionError(messageOf(error, fallback));
    return false;
  }
}

export function useEditorImageActions(editorRef: RefObject<PageEditorHandle | null>) {
  const handleInsertImage = useCallback(async () => {
    const editor = editorRef.current;
    if (!editor) return;
    // The place is taken now: the caret moves on while the dialog answers and the import runs.
    const pending = editor.beginImageInsertion(false);
    if (!pending) return;
    let paths: string[];
    try {
      const chosen = await open({ multiple: true, filters: [{ name: "Images", extensions: IMAGE_DIALOG_EXTENSIONS }] });
      paths = Array.isArray(chosen) ? chosen : chosen ? [chosen] : [];
    } catch (error) {
      pending.cancel();
      reportImageActionError(messageOf(error, "Failed to import images."));
      return;
    }
    if (paths.length === 0) return void pending.cancel();
    const settled = await importAndInsert(pending, paths, "Failed to import images.", NO_IMAGES_IMPORTED);
    if (!settled) pending.cancel();
  }, [editorRef]);

  // At the document position under the drop's point (the web view's CSS pixels), taken at the
  // drop: the page may change while the files are stored.
  const handleInsertDroppedImagePaths = useCallback(
    async (paths: string[], point?: { x: number; y: number }): Promise<boolean> => {
      const editor = editorRef.current;
      if (!editor || paths.length === 0) return false;
      const pending = editor.beginImageInsertion(false, point);
      if (!pending) return false;
      const inserted = await importAndInsert(pending, paths, "Failed to import dropped images.", null);
      if (!inserted) pending.cancel();
      return inserted;
    },
    [editorRef],
  );

  const copyImageFigureAtPos = useCallback(
    (pos: number) => editorRef.current?.copyOrCutImageFigureAtPos(pos, "copy") ?? Promise.resolve(false),
    [editorRef],
  );

  return { handleInsertImage, handleInsertDroppedImagePaths, copyImageFigureAtPos };
}
