import type { EditorState } from "@tiptap/pm/state";
import { NodeSelection } from "@tiptap/pm/state";
import { isInTable, isInTitle } from "../extensions/structure";

/** Whether the formatting bubble may show for this state (the pointer rule aside). */
export function bubbleAllowed(state: EditorState, editable: boolean, contextMenuOpen: boolean): boolean {
  const { selection } = state;
  if (contextMenuOpen || !editable || selection.empty) return false;
  if (selection instanceof NodeSelection) return false;
  if (isInTable(selection.$head)) return false;
  if (isInTitle(state.doc, selection.from)) return false;
  return true;
}

/** A plain press: the primary button, and not Control-click on a Mac (which asks for a menu). */
export function isPlainPress(event: Pick<MouseEvent, "button" | "ctrlKey">, platform: string): boolean {
  if (event.button !== 0) return false;
  return !(event.ctrlKey && /Mac|iPhone|iPad|iPod/.test(platform));
}
