import type { Editor } from "@tiptap/core";
import type { EditorState } from "@tiptap/pm/state";
import type { FollowedSelection } from "./heldSelection";
import type { EditorSelectionRange } from "./types";
import { isInTitle, titleSelected } from "../extensions/structure";

/** The live state behind one editor handle; the component keeps it up to date. */
export interface EditorSession {
  pageId: string;
  editor: Editor | null;
  /** True from the editor's creation event until it is destroyed. */
  ready: boolean;
  /** The last selection whose start lay outside the title. */
  lastBodySelection: EditorSelectionRange | null;
  /** The selection the editor lost the focus with, while the user has not acted in it since. */
  selectionAtBlur: FollowedSelection | null;
}

export function createEditorSession(pageId: string): EditorSession {
  return { pageId, editor: null, ready: false, lastBodySelection: null, selectionAtBlur: null };
}

export function rememberBodySelection(session: EditorSession, state: EditorState): void {
  const { from, to } = state.selection;
  if (isInTitle(state.doc, from) || titleSelected(state)) return;
  session.lastBodySelection = { from, to };
}
