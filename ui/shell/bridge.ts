// The native host injects `window.__VELMOR__` into every page it serves (src/platform/bridge_script.cpp).
// Everything that talks to native code goes through here, so a plain browser simply lacks the bridge.

export interface ShellReply {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

export type ShellMessage =
  | { kind: "invoke"; command: string; args: Record<string, unknown> }
  | { kind: "shell"; op: string; args: Record<string, unknown> }
  | { kind: "emit"; event: string; payload: unknown; target?: string }
  | { kind: "ready" };

export interface NativeBridge {
  label: string;
  post(message: ShellMessage): Promise<ShellReply>;
  subscribe(handler: (event: string, payload: unknown) => void): void;
}

declare global {
  interface Window {
    __VELMOR__?: NativeBridge;
  }
}

export function nativeBridge(): NativeBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__VELMOR__;
}

export function hasNativeBridge(): boolean {
  return nativeBridge() !== undefined;
}

export async function post(message: ShellMessage): Promise<unknown> {
  const bridge = nativeBridge();
  if (!bridge) throw "The native bridge is not available";
  const reply = await bridge.post(message);
  if (reply.ok) return reply.value ?? null;
  throw reply.error;
}
