// What a clipboard or a drop carries, read from its types and texts alone.
import { FIGURE_PAYLOAD_TYPE } from "./figurePayload";
import { isImageFileName, isSupportedImageFile } from "./imageImports";

export interface ClipboardLike {
  types: readonly string[];
  getData(type: string): string;
  files: ArrayLike<File>;
  items?: ArrayLike<{ kind: string; type: string; getAsFile(): File | null }>;
}

const REFERENCE_TYPES = ["text/uri-list", "public.file-url", "public.url", "text/plain"];

/** Whether the clipboard names an image file by a file URL or an absolute path. */
export function hasImageFileReference(data: ClipboardLike): boolean {
  for (const type of REFERENCE_TYPES) {
    let value = "";
    try {
      value = data.getData(type) ?? "";
    } catch {
      value = "";
    }
    for (const raw of value.split(/\r?\n/)) {
      let line = raw.trim();
      if (line === "" || line.startsWith("#")) continue;
      if (line.startsWith("<")) line = line.slice(1);
      if (line.endsWith(">")) line = line.slice(0, -1);
      if (line.startsWith("file://")) {
        try {
          const url = new URL(line);
          if (url.protocol === "file:" && isImageFileName(decodeURIComponent(url.pathname))) return true;
        } catch {
          // an unreadable URL names nothing
        }
      } else if (line.startsWith("/") && isImageFileName(line)) {
        return true;
      }
    }
  }
  return false;
}

/** The pasted image files: the clipboard's files, else its file items, of a supported type. */
export function pastedImageFiles(data: ClipboardLike): File[] {
  const files = Array.from(data.files ?? []).filter(isSupportedImageFile);
  if (files.length > 0) return files;
  const out: File[] = [];
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== "file" || !isSupportedImageFile(item)) continue;
    const file = item.getAsFile();
    if (file) out.push(file);
  }
  return out;
}

/** A paste that may bring an image: then the editor never pastes it as text on its own. */
export function hasImageHint(data: ClipboardLike, inShell: boolean): boolean {
  for (const raw of data.types) {
    const type = raw.toLowerCase();
    if (type === FIGURE_PAYLOAD_TYPE || type === "files" || type.startsWith("image/") || type.includes("png") || type.includes("tiff")) {
      return true;
    }
    if (
      inShell &&
      (["public.file-url", "text/uri-list", "public.url", "nsfilenamespboardtype"].includes(type) ||
        type.includes("file-url") ||
        type.includes("uri-list"))
    ) {
      return true;
    }
  }
  return hasImageFileReference(data);
}

/**
 * The web view shows a paste no types of an image-only clipboard (a screenshot), nor of text
 * offered only as UTF8_STRING or STRING. Inside the desktop program such a paste asks the system
 * clipboard itself: its image, else its text.
 */
export function onlyTheSystemClipboardCanTell(data: ClipboardLike, inShell: boolean): boolean {
  return inShell && data.types.length === 0 && (data.files?.length ?? 0) === 0;
}
