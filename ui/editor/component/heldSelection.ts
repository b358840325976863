// A menu takes the focus from the page; the command it sends must act on the selection the user
// made, whatever its kind (text, a node such as a figure or a table, or a range of cells). The
// selection is kept as the editor's own bookmark, mapped through every edit made meanwhile.
// The one the editor had when it lost the focus is kept too: the focus coming back from a native
// menu can have the page read a text selection from the screen before the menu's command arrives.
import type { Editor } from "@tiptap/core";
import type { SelectionBookmark } from "@tiptap/pm/state";
import { followDispatchedEdits } from "./dispatchedEdits";
import type { EditorSession } from "./editorSession";
import type { HeldSelection } from "./types";

export interface FollowedSelection extends HeldSelection {
  /** Where the held selection is now, as a bookmark of the current document. */
  bookmark(): SelectionBookmark;
}

/** Holds the editor's selection of now, or the one given as a bookmark of its current document. */
export function holdSelection(editor: Editor, from?: SelectionBookmark): FollowedSelection {
  let bookmark: SelectionBookmark = from ?? editor.state.selection.getBookmark();
  let stop: (() => void) | null = followDispatchedEdits(editor, (mapping) => {
    bookmark = bookmark.map(mapping);
  });
  const release = () => {
    stop?.();
    stop = null;
  };
  return {
    bookmark: () => bookmark,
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

/** Remembers the selection the editor loses the focus with, until the user acts in the editor again. */
export function rememberSelectionAtBlur(session: EditorSession, editor: Editor): void {
  forgetSelectionAtBlur(session);
  session.selectionAtBlur = holdSelection(editor);
}

export function forgetSelectionAtBlur(session: EditorSession): void {
  session.selectionAtBlur?.release();
  session.selectionAtBlur = null;
}

/** What a menu command acts on: the selection the editor lost the focus with, else the one it has. */
export function holdSelectionForMenu(session: EditorSession, editor: Editor): HeldSelection {
  const atBlur = session.selectionAtBlur;
  return holdSelection(editor, atBlur ? atBlur.bookmark() : undefined);
}
