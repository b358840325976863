// The context menu's "Insert image…" and "Replace image…": pick files, store them, place them.
import type { PageEditorHandle } from "../component/types";
import { open } from "../../shell/dialogs";
import { invoke } from "../../shell/invoke";

const IMAGE_FILTER = { name: "Images", extensions: ["png", "jpg", "jpeg", "gif", "webp", "heic", "heif"] };

interface AssetMeta {
  assetId: string;
  ext: string;
  mime: string;
  width?: number | null;
  height?: number | null;
}

async function chooseAndStore(multiple: boolean, storing: () => void = () => undefined): Promise<AssetMeta[]> {
  try {
    const chosen = multiple ? await open({ multiple: true, filters: [IMAGE_FILTER] }) : await open({ filters: [IMAGE_FILTER] });
    const paths = Array.isArray(chosen) ? chosen : chosen ? [chosen] : [];
    if (paths.length === 0) return [];
    storing();
    const stored = await invoke<AssetMeta[]>("import_image_paths", { paths });
    return Array.isArray(stored) ? stored : [];
  } catch {
    return [];
  }
}

export async function insertImagesFromMenu(handle: PageEditorHandle, atEnd: boolean): Promise<void> {
  // The place is taken now: typing goes on while the dialog answers and the import runs.
  const pending = handle.beginImageInsertion(atEnd);
  if (!pending) return;
  // Leaving the page waits for the chosen files to be stored, as for a pasted picture.
  const assets = await chooseAndStore(true, () => pending.storing("Failed to import images."));
  if (assets.length === 0) return void pending.cancel();
  const records = assets.map((a) => ({ assetId: a.assetId, ext: a.ext, mime: a.mime, naturalWidth: a.width ?? null, naturalHeight: a.height ?? null }));
  if (!pending.insert(records)) pending.cancel();
}

export async function replaceImageFromMenu(handle: PageEditorHandle, pos: number): Promise<void> {
  // The figure is held now: the page may change while the dialog answers and the import runs.
  const pending = handle.beginImageReplacement(pos);
  if (!pending) return;
  const [asset] = await chooseAndStore(false);
  if (!asset) return pending.cancel();
  pending.replace({
    assetId: asset.assetId,
    ext: asset.ext,
    mime: asset.mime,
    naturalWidth: asset.width ?? null,
    naturalHeight: asset.height ?? null,
    cropX: null,
    cropY: null,
    cropW: null,
    cropH: null,
  });
}
