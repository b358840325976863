// The window events every figure view listens for, heard once: a page opens with dozens of
// figures, and one window listener per event serves them all.

type Listener = (event: Event) => void;

const listeners = new Map<string, Set<Listener>>();

/** Like `window.addEventListener`, with one window listener per event type. Answers the removal. */
export function listenOnWindow(type: string, listener: Listener): () => void {
  let set = listeners.get(type);
  if (!set) {
    const own = new Set<Listener>();
    set = own;
    listeners.set(type, own);
    // Those added while an event is handled hear the next one, as with the window's own listeners.
    window.addEventListener(type, (event) => {
      for (const each of [...own]) if (own.has(each)) each(event);
    });
  }
  set.add(listener);
  return () => void listeners.get(type)?.delete(listener);
}
