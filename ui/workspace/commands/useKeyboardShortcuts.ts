import { useEffect, useRef } from "react";
import { hasNativeBridge } from "../../shell/bridge";

export interface KeyboardShortcutContext {
  isMac: boolean;
  hasVault: boolean;
  isOnboardingOpen: boolean;
  /** The open page is a trashed page (the read-only trash view). */
  isTrashedPageOpen: boolean;
  handleNewPage: (folderId: string | null) => unknown;
  toggleSidebar: () => void;
  handleMenuExportPagePdf: () => void;
  getSelectedImageFigurePos: () => number | null;
  copyImageFigureAtPos: (pos: number) => unknown;
}

export type ShortcutAction = "new-page" | "toggle-sidebar" | "export-pdf" | "copy-figure";

function inTextField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select")) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

/** The shortcut a key press asks for in this setting, before its own conditions. */
export function shortcutFor(
  event: Pick<KeyboardEvent, "key" | "metaKey" | "ctrlKey" | "shiftKey" | "altKey" | "repeat" | "target">,
  where: { isMac: boolean; inShell: boolean; isTrashedPageOpen: boolean },
): ShortcutAction | null {
  if (!(event.metaKey || event.ctrlKey) || event.shiftKey || event.altKey || event.repeat) return null;
  switch (event.key.toLowerCase()) {
    case "n":
      // Inside the host the menu's accelerator sends menu-new-page instead: on Linux too, the
      // menu bar carries it and takes the keys the page leaves alone.
      return where.inShell ? null : "new-page";
    case "\\":
      return "toggle-sidebar";
    case "p":
      return where.inShell ? null : "export-pdf";
    case "c":
      return where.isTrashedPageOpen && !inTextField(event.target) ? "copy-figure" : null;
    default:
      return null;
  }
}

export function useKeyboardShortcuts(context: KeyboardShortcutContext): void {
  const latest = useRef(context);
  latest.current = context;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const c = latest.current;
      const action = shortcutFor(event, { isMac: c.isMac, inShell: hasNativeBridge(), isTrashedPageOpen: c.isTrashedPageOpen });
      switch (action) {
        case "new-page":
          event.preventDefault();
          if (c.hasVault && !c.isOnboardingOpen) void c.handleNewPage(null);
          return;
        case "toggle-sidebar":
          event.preventDefault();
          c.toggleSidebar();
          return;
        case "export-pdf":
          event.preventDefault();
          if (c.hasVault && !c.isOnboardingOpen) c.handleMenuExportPagePdf();
          return;
        case "copy-figure": {
          const pos = c.getSelectedImageFigurePos();
          if (pos === null) return;
          event.preventDefault();
          void c.copyImageFigureAtPos(pos);
          return;
        }
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
}
