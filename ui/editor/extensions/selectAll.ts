import { TextSelection, type EditorState, type Selection } from "@tiptap/pm/state";
import { bodyTextBounds, caretInTitle, findListItem, leadingTitle, textBounds, titleSelected, topLevelBlock } from "./structure";

/**
 * Select-all in steps: the title's text when the caret is in the title; otherwise the
 * current block's text, then the whole body (never the title), then nothing more.
 * Returns null when the selection should stay as it is.
 */
export function selectAllTarget(state: EditorState): Selection | null {
  const { doc, selection } = state;
  const title = leadingTitle(doc);
  if (title && (caretInTitle(state) || titleSelected(state))) {
    return TextSelection.create(doc, 1, 1 + title.content.size);
  }

  const body = bodyTextBounds(doc);
  if (!body) return null;
  if (selection.from === body.from && selection.to === body.to) return null;

  const block = currentBlockText(state);
  if (block && !(selection.from === block.from && selection.to === block.to)) {
    return TextSelection.create(doc, block.from, block.to);
  }
  return TextSelection.create(doc, body.from, body.to);
}

/** Text bounds of the innermost list or task item around the caret, else of its top-level block. */
export function currentBlockText(state: EditorState): { from: number; to: number } | null {
  const { $from } = state.selection;
  const block = findListItem($from) ?? topLevelBlock($from);
  return block ? textBounds(state.doc, block.before, block.after) : null;
}
