const IMAGE_EXTENSIONS = new Set(["png", "jpg", "jpeg", "gif", "webp", "heic", "heif"]);

/** The dropped paths that name images, by extension (any letter case), in drop order. */
export function droppedImagePaths(paths: readonly string[]): string[] {
  return paths.filter((path) => {
    // A path without "." counts as its own extension, which is never an image's.
    const extension = path.slice(path.lastIndexOf(".") + 1).toLowerCase();
    return IMAGE_EXTENSIONS.has(extension);
  });
}
