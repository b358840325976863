// Work the figure views leave until a page's text has been painted, run in one task for all of
// them: a page opens with dozens of figures, and one frame callback and one task serve them all.
// The task waits for the frame after that paint as well: fifty look-ups posted at once (and the
// pictures their answers start) would otherwise hold the page's next frame, its first answer to
// a key or a scroll, by several milliseconds; the pictures come one frame later.

let waiting: Array<() => void> = [];

/** Runs `task` in a task once the frame after the next paint has begun, with the others queued before that paint. */
export function afterFirstPaint(task: () => void): void {
  waiting.push(task);
  if (waiting.length > 1) return;
  requestAnimationFrame(() => {
    // Those queued after this frame began wait for the paint after it, as each would on its own.
    const batch = waiting;
    waiting = [];
    requestAnimationFrame(() => {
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
  });
}
