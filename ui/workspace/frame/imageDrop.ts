import { finishFileDrop } from "../../shell/window";
import { reportImageActionError } from "../images/useEditorImageActions";

export const NOT_IMAGES_DROPPED = "Only image files can be dropped into a page.";

const IMAGE_EXTENSIONS = new Set(["png", "jpg", "jpeg", "gif", "webp", "heic", "heif"]);

/** The dropped paths that name images, by extension (any letter case), in drop order. */
export function droppedImagePaths(paths: readonly string[]): string[] {
  return paths.filter((path) => {
    // A path without "." counts as its own extension, which is never an image's.
    const extension = path.slice(path.lastIndexOf(".") + 1).toLowerCase();
    return IMAGE_EXTENSIONS.has(extension);
  });
}

/**
 * Inserts a drop's images and tells the drag's source whether anything was inserted; a drop
 * without images inserts nothing and says so.
 */
export async function answerFileDrop(paths: readonly string[], insert: (images: string[]) => unknown): Promise<boolean> {
  const images = droppedImagePaths(paths);
  let inserted = false;
  if (images.length === 0) {
    reportImageActionError(NOT_IMAGES_DROPPED);
  } else {
    try {
      inserted = (await insert(images)) === true;
    } catch {
      inserted = false;
    }
  }
  await finishFileDrop(inserted).catch(() => undefined);
  return inserted;
}
