// The interface's way to native code: `invoke` posts a command with its arguments through the
// bridge to the host's `ipc` channel, and the promise settles with exactly what the dispatcher
// answered (a value, an error record {code, message, details}, or a plain text). `shellCall`
// does the same for the host's own operations, which the host checks against its permissions.
import { post } from "./bridge";

/**
 * Calls a native command. Resolves with its JSON result; rejects with the command's error
 * record ({code, message, details}) or, for dispatcher-level failures, a plain text.
 */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  commandLog()?.push(command);
  return post({ kind: "invoke", command, args }) as Promise<T>;
}

/** Calls one of the host's own operations (windows, dialogs, opener, process, updater). */
export function shellCall<T = unknown>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return post({ kind: "shell", op, args }) as Promise<T>;
}

declare global {
  interface Window {
    /** When a page sets this to an array, the name of every command it sends is appended (diagnostics). */
    __velmorCommandLog?: string[];
  }
}

function commandLog(): string[] | undefined {
  return typeof window !== "undefined" && Array.isArray(window.__velmorCommandLog) ? window.__velmorCommandLog : undefined;
}
