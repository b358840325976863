/**
 * A press that closes a dialog ends over whatever was behind it: its release and click would
 * reach that (the editor, a row) as if it had been pressed there. They are stopped, once, on
 * their way down; the next press, or a second without one, ends the watch.
 */
export function swallowRestOfPress(target: Window = window): void {
  const swallow = (event: Event) => {
    // A dialog still open (one that refused to close, one opened meanwhile) keeps its own input.
    if (event.target instanceof Element && event.target.closest(".modal-overlay")) return;
    event.stopPropagation();
    event.preventDefault();
    if (event.type === "click") stop();
  };
  const stop = () => {
    window.clearTimeout(timer);
    for (const type of RELEASE_EVENTS) target.removeEventListener(type, swallow, true);
    target.removeEventListener("pointerdown", stop, true);
    target.removeEventListener("mousedown", stop, true);
  };
  for (const type of RELEASE_EVENTS) target.addEventListener(type, swallow, true);
  // The next press is a gesture of its own; a release that never comes ends the watch as well.
  // Added after this press's own dispatch, so it is not taken for the next one.
  const timer = window.setTimeout(stop, RELEASE_WAIT_MS);
  queueMicrotask(() => {
    target.addEventListener("pointerdown", stop, true);
    target.addEventListener("mousedown", stop, true);
  });
}

const RELEASE_EVENTS = ["pointerup", "mouseup", "click", "auxclick", "dblclick"] as const;
const RELEASE_WAIT_MS = 1000;
