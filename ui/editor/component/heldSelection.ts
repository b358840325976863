// A menu takes the focus from the page; the command it sends must act on the selection the user
// made, whatever its kind (text, a node such as a figure or a table, or a range of cells). The
// selection is kept as the editor's own bookmark, mapped through every edit made meanwhile.
import type { Editor } from "@tiptap/core";
import type { SelectionBookmark } from "@tiptap/pm/state";
import { followDispatchedEdits } from "./dispatchedEdits";
import type { HeldSelection } from "./types";

export function holdSelection(editor: Editor): HeldSelection {
  let bookmark: SelectionBookmark = editor.state.selection.getBookmark();
  let stop: (() => void) | null = followDispatchedEdits(editor, (mapping) => {
    bookmark = bookmark.map(mapping);
  });
  const release = () => {
    stop?.();
    stop = null;
  };
  return {
    restore() {
      if (editor.isDestroyed) return false;
      const { state, view } = editor;
      let selection;
      try {
        selection = bookmark.resolve(state.doc);
      } catch {
        return false;
      }
      // The editor still holding it is left alone: setting it again would only redraw it.
      if (!state.selection.eq(selection)) view.dispatch(state.tr.setSelection(selection).scrollIntoView());
      if (!view.hasFocus()) view.focus();
      return true;
    },
    release,
  };
}
