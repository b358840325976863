import { BUSY_FLAG_DELAY_MS } from "../settings/constants";

/** Raises the flag only if the work is still running after the delay; the returned stop lowers it. */
export function startDelayedBusyFlag(setFlag: (on: boolean) => void, delayMs: number = BUSY_FLAG_DELAY_MS): () => void {
  const timer = setTimeout(() => setFlag(true), delayMs);
  return () => {
    clearTimeout(timer);
    setFlag(false);
  };
}
