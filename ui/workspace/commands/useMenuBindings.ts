import type { DesktopEventHandlers } from "../frame/useDesktopEvents";
import { useDesktopEvents } from "../frame/useDesktopEvents";
import { useKeyboardShortcuts, type KeyboardShortcutContext } from "./useKeyboardShortcuts";
import { useMenuCommandHandlers, type MenuCommandContext, type MenuCommandHandlers } from "./useMenuCommandHandlers";

export interface MenuBindingsContext
  extends MenuCommandContext,
    Omit<KeyboardShortcutContext, "handleMenuExportPagePdf" | "handleNewPage" | "hasVault"> {
  /** Onboarding, info, settings or permanent-delete confirmation open. */
  isMenuBlocked: boolean;
  /** Onboarding open. */
  isMenuCheckUpdatesBlocked: boolean;
  onInsertImage: DesktopEventHandlers["onInsertImage"];
  onInsertDroppedImagePaths: DesktopEventHandlers["onInsertDroppedImagePaths"];
}

/** The menu's events, the window's shortcuts and the desktop's events, joined. */
export function useMenuBindings(context: MenuBindingsContext): MenuCommandHandlers {
  const handlers = useMenuCommandHandlers(context);
  useKeyboardShortcuts({ ...context, handleMenuExportPagePdf: handlers.handleMenuExportPagePdf });
  useDesktopEvents({
    ...handlers,
    isMenuBlocked: context.isMenuBlocked,
    isMenuCheckUpdatesBlocked: context.isMenuCheckUpdatesBlocked,
    onFormatMenuCommand: context.handleFormatMenuCommand as (command: string) => void,
    onInsertImage: context.onInsertImage,
    onInsertDroppedImagePaths: context.onInsertDroppedImagePaths,
  });
  return handlers;
}
