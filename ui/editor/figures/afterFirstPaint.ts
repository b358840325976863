// Work the figure views leave until a page's text has been painted, run in one task for all of
// them: a page opens with dozens of figures, and one frame callback and one task serve them all.

let waiting: Array<() => void> = [];

/** Runs `task` in a task after the next paint, with the others queued before that paint. */
export function afterFirstPaint(task: () => void): void {
  waiting.push(task);
  if (waiting.length > 1) return;
  requestAnimationFrame(() => {
    // Those queued after this frame began wait for the paint after it, as each would on its own.
    const batch = waiting;
    waiting = [];
    setTimeout(() => {
      for (const each of batch) {
        try {
          each();
        } catch (error) {
          // One figure's failure leaves the others to be shown, as in tasks of their own.
          reportError(error);
        }
      }
    }, 0);
  });
}
