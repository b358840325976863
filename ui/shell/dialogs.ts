// The host's file and message dialogs. A path a file dialog answers is remembered by the host as
// the user's choice; only such paths may be handed to the path-taking commands.
import { shellCall } from "./invoke";

/** Extensions without the dot; "*" admits every file. Matching ignores letter case. */
export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  /** A folder to start in, a file path (its folder and name), or only a name to offer. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** One path, a list of paths with `multiple`, or null when cancelled. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return shellCall("dialog.open", { ...options });
}

/** The chosen path, or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return shellCall("dialog.save", { ...options });
}

export interface MessageOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

export function message(text: string, options: MessageOptions = {}): Promise<void> {
  return shellCall<unknown>("dialog.message", { message: text, ...options }).then(() => undefined);
}

/** Yes / No: true for yes. */
export function ask(text: string, options: MessageOptions = {}): Promise<boolean> {
  return shellCall("dialog.ask", { message: text, ...options });
}

/** OK / Cancel: true for OK. */
export function confirm(text: string, options: MessageOptions = {}): Promise<boolean> {
  return shellCall("dialog.confirm", { message: text, ...options });
}
