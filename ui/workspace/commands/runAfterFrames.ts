/** Runs `callback` in the n-th animation frame from now (n ≥ 1); the answer cancels it. */
export function runAfterFrames(n: number, callback: () => void): () => void {
  let remaining = Math.max(1, Math.floor(n));
  let handle = 0;
  let cancelled = false;
  const step = () => {
    if (cancelled) return;
    remaining -= 1;
    if (remaining === 0) callback();
    else handle = requestAnimationFrame(step);
  };
  handle = requestAnimationFrame(step);
  return () => {
    cancelled = true;
    cancelAnimationFrame(handle);
  };
}

/** Resolves once two frames have passed, so what changed has been painted. */
export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => runAfterFrames(2, resolve));
}
