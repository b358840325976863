// A stand-in for the host's bridge in interface tests: answers messages with `reply`, records
// them, and delivers events to the page as the host would.
import type { NativeBridge, ShellMessage, ShellReply } from "./bridge";

export interface TestBridge {
  sent: ShellMessage[];
  deliver(event: string, payload?: unknown): void;
  remove(): void;
}

export function installTestBridge(
  reply: (message: ShellMessage) => ShellReply | Promise<ShellReply> = () => ({ ok: true, value: null }),
  label = "main",
): TestBridge {
  const sent: ShellMessage[] = [];
  const handlers: Array<(event: string, payload: unknown) => void> = [];
  const bridge: NativeBridge = {
    label,
    post: async (message) => {
      sent.push(message);
      return reply(message);
    },
    subscribe: (handler) => void handlers.push(handler),
  };
  window.__VELMOR__ = bridge;
  return {
    sent,
    deliver: (event, payload = null) => handlers.forEach((h) => h(event, payload)),
    remove: () => {
      delete window.__VELMOR__;
    },
  };
}

/** The shell operations sent, in order, as [op, args]. */
export function shellCalls(bridge: TestBridge): Array<[string, Record<string, unknown>]> {
  return bridge.sent.flatMap((m) => (m.kind === "shell" ? [[m.op, m.args] as [string, Record<string, unknown>]] : []));
}
