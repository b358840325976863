import type { PageEditorHandle } from "../../editor";

/**
 * Runs an editor command ("format.bold", "edit.undo", …) from the menu on the open page's
 * editor. The menu took the focus from the page, so the editor's own selection is given back
 * first, as it was (a text range, a selected figure or table, a range of cells), and the editor
 * focused; a command the editor refuses then is tried once more in the next task, when the
 * focus has settled, on the same selection mapped through any edit made meanwhile. With no
 * editor the command is dropped, and the retry is dropped when the page has changed.
 */
export function formatMenuCommand(editorOf: () => PageEditorHandle | null, command: string): boolean {
  const editor = editorOf();
  if (!editor) return false;
  const pageId = editor.getPageId();
  const held = editor.holdSelection();
  if (!held?.restore()) editor.focusEditor();
  if (editor.runCommand(command)) {
    held?.release();
    return true;
  }
  setTimeout(() => {
    const again = editorOf();
    if (again && again.getPageId() === pageId && (held ? held.restore() : true)) again.runCommand(command);
    held?.release();
  }, 0);
  return false;
}
