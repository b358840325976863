import { useEffect, useRef } from "react";

export interface OnboardingClosesContext {
  isOnboardingOpen: boolean;
  /** Row, create, app and editor context menus, and the move-to submenu. */
  closeTransientMenus: () => void;
  closeInfo: () => void;
  /** Closes the settings dialog at once, without its closing animation. */
  closeSettingsNow: () => void;
  closeImageHealth: () => void;
  closeVersionHistory: () => void;
  dismissSaveConflict: () => void;
  cancelCreateFolder: () => void;
  cancelPermanentDelete: () => void;
  closeSearch: () => void;
}

/**
 * The first-run dialog covers the whole window and takes every key: whatever was open when it
 * opens (its answer can come after the user has started using the window) closes at once, so
 * nothing is left waiting behind it.
 */
export function useOnboardingCloses(context: OnboardingClosesContext): void {
  const latest = useRef(context);
  latest.current = context;
  const open = context.isOnboardingOpen;
  useEffect(() => {
    if (!open) return;
    const c = latest.current;
    c.closeTransientMenus();
    c.closeInfo();
    c.closeSettingsNow();
    c.closeImageHealth();
    c.closeVersionHistory();
    c.dismissSaveConflict();
    c.cancelCreateFolder();
    c.cancelPermanentDelete();
    c.closeSearch();
  }, [open]);
}
