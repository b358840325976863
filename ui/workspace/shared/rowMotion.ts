// Row motion: durations come from the style sheet; animations themselves are switched off, so
// every motion operation completes at once and callers behave as with reduced motion.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ROW_MOTION_FAST_MS, SIDEBAR_REFLOW_MS } from "../settings/constants";
import { readCssDurationMs } from "./cssDuration";

export interface RowMotion {
  fastMs: number;
  reflowMs: number;
  schedule(callback: () => void, delayMs: number): void;
  markRowEntering(key: string): void;
  runWithRowExit<T>(keys: string | readonly string[], action: () => Promise<T>): Promise<T>;
  snapshotRows(): Map<string, DOMRect>;
  animateFromSnapshot(snapshot: Map<string, DOMRect>): void;
  animateElementFromRect(element: Element, rect: DOMRect): boolean;
}

export function useRowMotion(): RowMotion {
  const [durations] = useState(() => ({
    fastMs: readCssDurationMs("--sidebar-motion-fast-ms", ROW_MOTION_FAST_MS),
    reflowMs: readCssDurationMs("--sidebar-motion-reflow-ms", SIDEBAR_REFLOW_MS),
  }));
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const schedule = useCallback((callback: () => void, delayMs: number) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      callback();
    }, delayMs);
    timers.current.add(timer);
  }, []);

  const [motion] = useState(() => ({
    markRowEntering: () => undefined,
    runWithRowExit: <T>(_keys: string | readonly string[], action: () => Promise<T>) => action(),
    snapshotRows: () => new Map<string, DOMRect>(),
    animateFromSnapshot: () => undefined,
    animateElementFromRect: () => false,
  }));

  return useMemo(() => ({ ...durations, schedule, ...motion }), [durations, schedule, motion]);
}
