// A stand-in for the host's script bridge in interface tests: commands answer from handlers
// (or are held until the test releases them), and events can be delivered to the page.
import type { NativeBridge, ShellMessage, ShellReply } from "../../shell/bridge";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface HeldCall {
  command: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

export interface FakeBridge {
  calls: { command: string; args: Record<string, unknown>; at: number }[];
  emitted: { event: string; payload: unknown }[];
  held: HeldCall[];
  /** Commands whose calls wait in `held` until the test answers them. */
  hold: Set<string>;
  handlers: Record<string, CommandHandler>;
  deliver(event: string, payload: unknown): void;
  callsOf(command: string): Record<string, unknown>[];
  uninstall(): void;
}

export function installFakeBridge(handlers: Record<string, CommandHandler> = {}, label = "main"): FakeBridge {
  let subscriber: ((event: string, payload: unknown) => void) | null = null;
  const fake: FakeBridge = {
    calls: [],
    emitted: [],
    held: [],
    hold: new Set(),
    handlers,
    deliver: (event, payload) => subscriber?.(event, payload),
    callsOf: (command) => fake.calls.filter((c) => c.command === command).map((c) => c.args),
    uninstall: () => {
      delete window.__VELMOR__;
    },
  };
  const bridge: NativeBridge = {
    label,
    async post(message: ShellMessage): Promise<ShellReply> {
      if (message.kind === "ready") return { ok: true, value: null };
      if (message.kind === "emit") {
        fake.emitted.push({ event: message.event, payload: message.payload });
        // Like the host: an event reaches every window, the sender included.
        queueMicrotask(() => subscriber?.(message.event, message.payload));
        return { ok: true, value: null };
      }
      if (message.kind === "shell") return { ok: true, value: null };
      const { command, args } = message;
      fake.calls.push({ command, args, at: performance.now() });
      if (fake.hold.has(command)) {
        return new Promise((resolve) =>
          fake.held.push({
            command,
            args,
            resolve: (value) => resolve({ ok: true, value }),
            reject: (error) => resolve({ ok: false, error }),
          }),
        );
      }
      const handler = fake.handlers[command];
      if (!handler) return { ok: false, error: `Command ${command} not found` };
      try {
        return { ok: true, value: await handler(args) };
      } catch (error) {
        return { ok: false, error };
      }
    },
    subscribe(handler) {
      subscriber = handler;
    },
  };
  window.__VELMOR__ = bridge;
  return fake;
}

export const flushPromises = () => new Promise((resolve) => setTimeout(resolve, 0));

export async function waitUntil(probe: () => unknown, what: string, timeoutMs = 10000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!probe()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}
