// Process control for pages: restart, exit, and taking part in the quit (its pending write
// first).
import { listen } from "./events";
import { shellCall } from "./invoke";

/**
 * Starts the program again, replacing this instance, once every window has written what it has
 * pending (as quitting does). It answers only when it did not restart: `unsaved` when a window's
 * edits stayed unsaved; it rejects when the program cannot be started again.
 */
export function relaunch(): Promise<{ unsaved?: boolean } | null> {
  return shellCall("process.restart");
}

export function exit(code = 0): Promise<void> {
  return shellCall("process.exit", { code });
}

/**
 * While subscribed, quitting the program waits for this window: the host sends
 * "velmor:quit-requested", the handler writes what is pending, and the host is told the window
 * is ready ("process.quit_ready"). The host waits a bounded time, so a handler that never ends
 * cannot keep the program from quitting.
 */
export async function onQuitRequested(handler: () => Promise<unknown>): Promise<() => void> {
  const release = await listen("velmor:quit-requested", () => {
    let settled: Promise<unknown>;
    try {
      settled = Promise.resolve(handler());
    } catch (error) {
      settled = Promise.reject(error);
    }
    // `saved` false (the handler answered false or failed) keeps a restart from going ahead.
    void settled
      .then(
        (result) => result !== false,
        () => false,
      )
      .then((saved) => shellCall("process.quit_ready", { saved }))
      .catch(() => undefined);
  });
  try {
    await shellCall("event.listen", { event: "velmor:quit-requested" });
  } catch (error) {
    release();
    throw error;
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    release();
    void shellCall("event.unlisten", { event: "velmor:quit-requested" }).catch(() => undefined);
  };
}
