import { isMacPlatform } from "../../boot";

/** The new-note shortcut as this platform writes it. */
export function newNoteShortcutLabel(nav: Pick<Navigator, "platform" | "userAgent"> | undefined = globalThis.navigator): string {
  return nav && isMacPlatform(nav) ? "⌘N" : "Ctrl+N";
}
