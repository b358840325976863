// Images chosen in the file dialog or dropped on the window, stored natively, then placed in
// the open page as figures.
import { useCallback, type RefObject } from "react";
import type { ImageInsertRecord, PageEditorHandle } from "../../editor";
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

/** Answers whether a figure was inserted (a drop's source is told so). */
async function importAndInsert(editor: PageEditorHandle, paths: string[], fallback: string, emptyMessage: string | null): Promise<boolean> {
  try {
    const assets = await invoke<AssetMeta[]>("import_image_paths", { paths });
    if (!Array.isArray(assets) || assets.length === 0) {
      if (emptyMessage) reportImageActionError(emptyMessage);
      return false;
    }
    return editor.insertImageFigures(insertRecordsOf(assets));
  } catch (error) {
    reportImageActionError(messageOf(error, fallback));
    return false;
  }
}

export function useEditorImageActions(editorRef: RefObject<PageEditorHandle | null>) {
  const handleInsertImage = useCallback(async () => {
    if (!editorRef.current) return;
    const chosen = await open({ multiple: true, filters: [{ name: "Images", extensions: IMAGE_DIALOG_EXTENSIONS }] });
    const paths = Array.isArray(chosen) ? chosen : chosen ? [chosen] : [];
    const editor = editorRef.current;
    if (paths.length === 0 || !editor) return;
    await importAndInsert(editor, paths, "Failed to import images.", NO_IMAGES_IMPORTED);
  }, [editorRef]);

  const handleInsertDroppedImagePaths = useCallback(
    async (paths: string[]): Promise<boolean> => {
      const editor = editorRef.current;
      if (!editor || paths.length === 0) return false;
      return importAndInsert(editor, paths, "Failed to import dropped images.", null);
    },
    [editorRef],
  );

  const copyImageFigureAtPos = useCallback(
    (pos: number) => editorRef.current?.copyOrCutImageFigureAtPos(pos, "copy") ?? Promise.resolve(false),
    [editorRef],
  );

  return { handleInsertImage, handleInsertDroppedImagePaths, copyImageFigureAtPos };
}
