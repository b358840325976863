import { useEffect, useRef, useState } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { listen } from "../../shell/events";
import { invoke } from "../../shell/invoke";
import { runAfterFrames } from "./runAfterFrames";

export const GLOBAL_NEW_NOTE_EVENT = "velmor:global-new-note";

export interface GlobalNewNoteContext {
  hasVault: boolean;
  isAnyModalOpen: boolean;
  isSidebarOpen: boolean;
  setSidebarOpen: (open: boolean) => void;
  closeTransientMenus: () => void;
  handleNewPage: (folderId: string | null) => unknown;
}

/**
 * The system-wide new-note shortcut: a new page at the top level, in a focused view (the
 * sidebar closes without animation), and, when the window was hidden, the reveal once the new
 * page has been painted.
 */
export function useGlobalNewNote(context: GlobalNewNoteContext): { isSidebarTransitionSuppressed: boolean } {
  const [isSidebarTransitionSuppressed, setSuppressed] = useState(false);
  const latest = useRef(context);
  latest.current = context;

  useEffect(() => {
    if (!hasNativeBridge()) return;
    let handling = false;
    let alive = true;
    const pending = new Set<() => void>();
    const cancelPending = () => {
      pending.forEach((cancel) => cancel());
      pending.clear();
    };
    const afterFrames = (n: number, run: () => void) => {
      const cancel = runAfterFrames(n, () => {
        pending.delete(cancel);
        run();
      });
      pending.add(cancel);
      return cancel;
    };
    const framesPassed = (n: number) => new Promise<void>((resolve) => afterFrames(n, resolve));
    const endSuppression = () => afterFrames(2, () => alive && setSuppressed(false));

    const prepareFocusedView = (revealWhenReady: boolean) => {
      const c = latest.current;
      cancelPending();
      setSuppressed(true);
      c.closeTransientMenus();
      if (!c.isSidebarOpen) {
        endSuppression();
      } else if (revealWhenReady) {
        c.setSidebarOpen(false);
        endSuppression();
      } else {
        const timer = setTimeout(() => {
          pending.delete(cancelTimer);
          if (!alive) return;
          latest.current.setSidebarOpen(false);
          endSuppression();
        }, 0);
        const cancelTimer = () => clearTimeout(timer);
        pending.add(cancelTimer);
      }
    };

    const handle = async (payload: unknown) => {
      if (handling) return;
      handling = true;
      try {
        const revealWhenReady =
          typeof payload === "object" && payload !== null && (payload as { revealWhenReady?: unknown }).revealWhenReady === true;
        const c = latest.current;
        const blocked = !c.hasVault || c.isAnyModalOpen;
        if (!blocked) {
          prepareFocusedView(revealWhenReady);
          try {
            await latest.current.handleNewPage(null);
          } catch {
            // The window still reveals.
          }
          if (revealWhenReady) await framesPassed(2);
        }
        if (revealWhenReady && alive) await invoke("signal_ready_to_reveal").catch(() => undefined);
      } finally {
        handling = false;
      }
    };

    let release: (() => void) | undefined;
    listen(GLOBAL_NEW_NOTE_EVENT, (event) => void handle(event.payload)).then(
      (fn) => (alive ? (release = fn) : fn()),
      () => undefined,
    );
    return () => {
      alive = false;
      cancelPending();
      release?.();
    };
  }, []);

  return { isSidebarTransitionSuppressed };
}
