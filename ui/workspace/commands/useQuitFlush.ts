import { useEffect, useRef } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { onQuitRequested } from "../../shell/process";

/**
 * Quitting the program (its Quit item, Control+Q, a termination signal) waits until `flush`
 * has written what this window has pending. Registered while the window lives.
 */
export function useQuitFlush(flush: () => Promise<unknown>): void {
  const latest = useRef(flush);
  latest.current = flush;
  useEffect(() => {
    if (!hasNativeBridge()) return;
    let stop = false;
    let release: (() => void) | null = null;
    onQuitRequested(() => latest.current()).then(
      (fn) => (stop ? fn() : (release = fn)),
      () => undefined,
    );
    return () => {
      stop = true;
      release?.();
    };
  }, []);
}
