import type { PageEditorHandle } from "../../editor";

/** Runs an editor command ("format.bold", "edit.undo", …) on the open page's editor. */
export function formatMenuCommand(editor: PageEditorHandle | null, command: string): boolean {
  return editor?.runCommand(command) ?? false;
}
