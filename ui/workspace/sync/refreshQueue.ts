// List reloads asked for by change events, coalesced: requests within the delay merge into one
// reload of the widest scope; at most one reload runs, and requests meanwhile make one follow-up.
import { mergeRefreshScope, type SyncScope } from "./syncRules";

export interface RefreshQueue {
  /** Resolves after the reload that covers this request. */
  request(scope: SyncScope): Promise<void>;
  dispose(): void;
}

export function createRefreshQueue(run: (scope: SyncScope) => Promise<void>, delayMs: number): RefreshQueue {
  let pending: SyncScope | null = null;
  let waiting: Array<() => void> = [];
  let running = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;

  const releaseAll = () => {
    const callers = waiting;
    waiting = [];
    for (const release of callers) release();
  };

  const flush = () => {
    timer = null;
    if (running || disposed) return;
    const scope = pending;
    pending = null;
    if (scope === null) return releaseAll();
    const callers = waiting;
    waiting = [];
    running = true;
    run(scope)
      .catch(() => undefined)
      .then(() => {
        running = false;
        for (const release of callers) release();
        if (pending !== null) flush();
        else releaseAll();
      });
  };

  return {
    request(scope) {
      pending = mergeRefreshScope(pending, scope);
      const done = new Promise<void>((resolve) => waiting.push(resolve));
      if (!running && !disposed) {
        if (timer !== null) clearTimeout(timer);
        timer = setTimeout(flush, delayMs);
      }
      return done;
    },
    dispose() {
      disposed = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      releaseAll();
    },
  };
}
