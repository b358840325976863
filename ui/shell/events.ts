// Events from native code and other windows. `listen` subscribes; the host holds a page's events
// until its root has called `markReady`, so nothing sent at start-up is lost.
import { nativeBridge, post } from "./bridge";

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

type Handler = (event: ShellEvent<unknown>) => void;

const handlers = new Map<string, Set<Handler>>();
let subscribedBridge: unknown = null;
let readySent = false;

function ensureSubscribed(): void {
  const bridge = nativeBridge();
  if (!bridge || subscribedBridge === bridge) return;
  subscribedBridge = bridge;
  bridge.subscribe((event, payload) => {
    for (const handler of [...(handlers.get(event) ?? [])]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(`[events] handler for ${event} failed`, error);
      }
    }
  });
}

/**
 * Tells the host that this page can take events; the host queues them until then. Each window's
 * root calls it once its listeners are in place, so no event sent at start-up is dropped.
 */
export function markReady(): void {
  ensureSubscribed();
  if (readySent || !nativeBridge()) return;
  readySent = true;
  void post({ kind: "ready" }).catch(() => undefined);
}

/** Subscribes to a native or window event; resolves with the release function. */
export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<() => void> {
  if (!nativeBridge()) throw "The native bridge is not available";
  ensureSubscribed();
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  const entry = handler as Handler;
  set.add(entry);
  return () => {
    handlers.get(event)?.delete(entry);
  };
}

/**
 * `listen` for an effect: answers the teardown. After teardown no event reaches the handler, and a
 * subscription that arrives late is released on arrival. `isLive` tells work the handler started
 * whether the effect is still in place.
 */
export function listenUntilTeardown<T>(
  event: string,
  handler: (event: ShellEvent<T>, isLive: () => boolean) => void,
): () => void {
  let alive = true;
  let release: (() => void) | undefined;
  const isLive = () => alive;
  listen<T>(event, (e) => {
    if (alive) handler(e, isLive);
  }).then(
    (stop) => (alive ? (release = stop) : stop()),
    () => undefined,
  );
  return () => {
    alive = false;
    release?.();
  };
}

/** How many listeners an event has (for tests of start-up order). */
export function listenerCount(event: string): number {
  return handlers.get(event)?.size ?? 0;
}

/** Sends an event to every window of the program, this one included. */
export async function emit(event: string, payload: unknown = null): Promise<void> {
  await post({ kind: "emit", event, payload });
}

/** Sends an event to the window with the given label only. */
export async function emitTo(target: string, event: string, payload: unknown = null): Promise<void> {
  await post({ kind: "emit", event, payload, target });
}
