import { useCallback, useEffect, useRef } from "react";

export const SETTINGS_CLOSE_MS = 120;

export interface EscapeContext {
  isOnboardingOpen: boolean;
  hasSaveConflict: boolean;
  dismissSaveConflict: () => void;
  isVersionHistoryOpen: boolean;
  closeVersionHistory: () => void;
  isImageHealthOpen: boolean;
  closeImageHealth: () => void;
  isPermanentDeleteOpen: boolean;
  cancelPermanentDelete: () => void;
  isSettingsOpen: boolean;
  isSettingsClosing: boolean;
  /** Closes a dialog open inside settings (its confirmation), if one is; true when it did. */
  closeSettingsInnerDialog: () => boolean;
  setSettingsClosing: (closing: boolean) => void;
  setSettingsOpen: (open: boolean) => void;
  closeTransientMenus: () => void;
  clearDragInteractionState: () => void;
  forceStopSidebarResize: () => void;
}

/** The first rule that applies to Escape: it closes the topmost thing, in a fixed order. */
export function escapeStep(c: EscapeContext, closeSettings: () => void): { run: () => void; preventDefault: boolean } {
  if (c.hasSaveConflict) return { run: c.dismissSaveConflict, preventDefault: true };
  if (c.isVersionHistoryOpen) return { run: c.closeVersionHistory, preventDefault: true };
  if (c.isImageHealthOpen) return { run: c.closeImageHealth, preventDefault: true };
  if (c.isPermanentDeleteOpen) return { run: c.cancelPermanentDelete, preventDefault: true };
  if (c.isSettingsOpen) return { run: () => c.closeSettingsInnerDialog() || closeSettings(), preventDefault: true };
  return {
    run: () => {
      c.closeTransientMenus();
      c.clearDragInteractionState();
      c.forceStopSidebarResize();
    },
    preventDefault: false,
  };
}

/** Escape in its fixed order; while onboarding is open Escape is swallowed. */
export function useEscapeKey(context: EscapeContext): { closeSettings: () => void } {
  const latest = useRef(context);
  latest.current = context;
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const closeSettings = useCallback(() => {
    const c = latest.current;
    if (c.isSettingsClosing || closeTimer.current !== null) return;
    c.setSettingsClosing(true);
    // The dialog plays its closing animation meanwhile.
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      latest.current.setSettingsOpen(false);
      latest.current.setSettingsClosing(false);
    }, SETTINGS_CLOSE_MS);
  }, []);

  useEffect(
    () => () => {
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    },
    [],
  );

  const onboarding = context.isOnboardingOpen;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      if (onboarding) {
        event.preventDefault();
        event.stopPropagation();
        return;
      }
      const step = escapeStep(latest.current, closeSettings);
      if (step.preventDefault) event.preventDefault();
      step.run();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onboarding, closeSettings]);

  return { closeSettings };
}
