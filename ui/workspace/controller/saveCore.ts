// The one save loop behind every window that edits a page: an autosave 800 ms after a change,
// at most one write in flight, and a follow-up write whenever a change or a save request
// arrives while a write runs. It reads the open page from the host at the moment it acts, never
// from values captured when a timer was set.
import { AUTOSAVE_DELAY_MS } from "../settings/constants";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import { recordOwnWrite } from "./ownWriteCache";
import { sanitizePageForWrite } from "./sanitizePage";
import type { PageFile, SaveMode, WritePageResponse } from "./types";

export interface SaveSnapshot {
  page: PageFile | null;
  /** Only writable pages are saved (not a trashed page, not a read-only one). */
  writable: boolean;
  dirty: boolean;
  etag: string | null;
}

export interface WriteOutcome {
  /** The page as it was when the write started (with its image sources). */
  page: PageFile;
  /** The page as sent. */
  sent: PageFile;
  answer: WritePageResponse;
  /** Changes arrived during the write: the page stays dirty and a follow-up write comes. */
  changedDuringWrite: boolean;
  mode: SaveMode;
}

export interface SaveCoreHost {
  snapshot(): SaveSnapshot;
  write(page: PageFile, expectedEtag: string | null): Promise<WritePageResponse>;
  onWriteStart?(page: PageFile, mode: SaveMode): void;
  /** Called only while the written page is still the open one. */
  onWriteSuccess(outcome: WriteOutcome): void;
  onWriteFailure(error: BackendError, page: PageFile, mode: SaveMode): void;
  /** After every write, once the loop is free again, with whether it succeeded. */
  onWriteSettled?(ok: boolean): void;
  /**
   * Awaited before a flush writes: what the page is still receiving (images being stored) lands
   * in it first, so the page about to be left is written whole.
   */
  beforeFlush?(): Promise<unknown>;
}

/**
 * When the autosave timer counts from: the last change of a burst (the main window), or its
 * first change, so a long burst is still written every 800 ms (editor windows).
 */
export type AutosaveTiming = "last-change" | "first-change";

export interface SaveCore {
  scheduleAutosave(): void;
  clearAutosaveTimer(): void;
  /** Answers whether a write was made and succeeded. */
  saveNow(clearTimer?: boolean, mode?: SaveMode): Promise<boolean>;
  /**
   * Waits for what the page is still receiving and for a write in flight, then writes whatever
   * is still unsaved (the follow-up included) until nothing is; answers false when a write
   * failed and the page stays unsaved.
   */
  flush(mode?: SaveMode): Promise<boolean>;
  isWriteInFlight(): boolean;
  /** Cancels the timer for good (the window or page goes away). */
  dispose(): void;
}

export function createSaveCore(
  host: SaveCoreHost,
  delayMs: number = AUTOSAVE_DELAY_MS,
  timing: AutosaveTiming = "last-change",
): SaveCore {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let inFlight = false;
  let pendingDuringFlight = false;
  let flight: Promise<boolean> | null = null;
  let disposed = false;

  function clearAutosaveTimer(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function scheduleAutosave(): void {
    if (disposed || !host.snapshot().page) return;
    if (inFlight) {
      pendingDuringFlight = true;
      return;
    }
    if (timing === "first-change" && timer !== null) return;
    clearAutosaveTimer();
    timer = setTimeout(() => {
      timer = null;
      void saveNow(false, "auto");
    }, delayMs);
  }

  function saveNow(clearTimer = false, mode: SaveMode = "auto"): Promise<boolean> {
    if (clearTimer) clearAutosaveTimer();
    const start = host.snapshot();
    const page = start.page;
    if (!page || !start.writable || !start.dirty) return Promise.resolve(false);
    if (inFlight) {
      pendingDuringFlight = true;
      return Promise.resolve(false);
    }
    inFlight = true;
    pendingDuringFlight = false;
    const run = write(page, start, mode);
    flight = run;
    void run.finally(() => {
      if (flight === run) flight = null;
    });
    return run;
  }

  const unsaved = () => {
    const now = host.snapshot();
    return now.page !== null && now.writable && now.dirty;
  };

  // Bounded, so a host that never marks the page clean cannot keep it writing for ever.
  const FLUSH_MAX_WRITES = 50;

  async function flush(mode: SaveMode = "auto"): Promise<boolean> {
    try {
      await host.beforeFlush?.();
    } catch (error) {
      console.error("[save] waiting before the save failed", error);
    }
    for (let writes = 0; writes < FLUSH_MAX_WRITES; ) {
      if (flight) {
        await flight;
        continue;
      }
      if (!unsaved()) return true;
      writes += 1;
      if (!(await saveNow(true, mode)) && !flight && unsaved()) return false;
    }
    return !unsaved();
  }

  async function write(page: PageFile, start: SaveSnapshot, mode: SaveMode): Promise<boolean> {
    let ok = false;
    try {
      host.onWriteStart?.(page, mode);
      const sent = sanitizePageForWrite(page);
      let answer: WritePageResponse;
      try {
        answer = await host.write(sent, start.etag);
      } catch (reason) {
        host.onWriteFailure(normalizeBackendError(reason), page, mode);
        return false;
      }
      ok = true;
      recordOwnWrite({ ...sent, updatedAt: answer.updatedAt });
      if (host.snapshot().page?.id === page.id) {
        host.onWriteSuccess({ page, sent, answer, changedDuringWrite: pendingDuringFlight, mode });
      }
    } catch (error) {
      // A host callback failed; the loop itself must keep going.
      console.error("[save] save handling failed", error);
    } finally {
      inFlight = false;
      if (pendingDuringFlight) {
        pendingDuringFlight = false;
        scheduleAutosave();
      }
      if (host.onWriteSettled) {
        try {
          host.onWriteSettled(ok);
        } catch (error) {
          console.error("[save] save handling failed", error);
        }
      }
    }
    return ok;
  }

  return {
    scheduleAutosave,
    clearAutosaveTimer,
    saveNow,
    flush,
    isWriteInFlight: () => inFlight,
    dispose() {
      disposed = true;
      clearAutosaveTimer();
    },
  };
}
