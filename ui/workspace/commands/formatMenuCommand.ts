import type { PageEditorHandle } from "../../editor";

/**
 * Runs an editor command ("format.bold", "edit.undo", …) from the menu on the open page's
 * editor. The menu took the focus from the page, so the editor's selection is given back first
 * (or just its focus, with nothing selected); a command the editor refuses then is tried once
 * more in the next task, when the focus has settled. With no editor the command is dropped.
 */
export function formatMenuCommand(editorOf: () => PageEditorHandle | null, command: string): boolean {
  const editor = editorOf();
  if (!editor) return false;
  const { from, to } = editor.getSelectionRange();
  const hasRange = from < to;
  if (hasRange) editor.focusMatchRange(from, to);
  else editor.focusEditor();
  if (editor.runCommand(command)) return true;
  setTimeout(() => {
    const again = editorOf();
    if (!again) return;
    if (hasRange) again.focusMatchRange(from, to);
    again.runCommand(command);
  }, 0);
  return false;
}
