import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { widenCutSelection } from "./cutSelection";
import { selectAllTarget } from "./selectAll";
import { caretInTitle, leadingTitle, titleSelected } from "./structure";

export const fixedTitlePluginKey = new PluginKey("fixedTitle");

/** Keeps the title as the first block and gives the keys around it their page behaviour. */
export const fixedTitle = Extension.create({
  name: "fixedTitle",

  addKeyboardShortcuts() {
    const run = (command: (state: EditorState, dispatch: (tr: Transaction) => void) => boolean) => () =>
      command(this.editor.state, (tr) => this.editor.view.dispatch(tr));
    return {
      Enter: run(enterInTitle),
      Backspace: run(backspaceAroundTitle),
      Delete: run((state) => titleSelected(state)),
    };
  },

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: fixedTitlePluginKey,
        filterTransaction: (tr) => leadingTitle(tr.doc) !== null,
        props: {
          handleKeyDown: (view, event) => handleSelectAllAndCut(view, event),
        },
      }),
    ];
  },
});

function handleSelectAllAndCut(view: EditorView, event: KeyboardEvent): boolean {
  if (!(event.metaKey || event.ctrlKey) || event.shiftKey || event.altKey) return false;
  const key = event.key.toLowerCase();
  if (key === "a") {
    event.preventDefault();
    const target = selectAllTarget(view.state);
    if (target) view.dispatch(view.state.tr.setSelection(target));
    return true;
  }
  if (key === "x") {
    const widened = widenCutSelection(view.state);
    if (widened) view.dispatch(view.state.tr.setSelection(widened));
    // The platform's cut runs next with the widened selection.
    return false;
  }
  return false;
}

/** Enter in the title moves the text after the caret into a new paragraph below it. */
export function enterInTitle(state: EditorState, dispatch?: (tr: Transaction) => void): boolean {
  if (!caretInTitle(state) && !titleSelected(state)) return false;
  const title = leadingTitle(state.doc);
  if (!title) return false;
  const titleEnd = 1 + title.content.size;
  const splitAt = Math.min(Math.max(state.selection.from, 1), titleEnd);
  if (dispatch) {
    const rest = state.doc.slice(splitAt, titleEnd).content;
    const paragraph = state.schema.nodes.paragraph.create(null, rest);
    const tr = state.tr.delete(splitAt, titleEnd);
    const insertAt = tr.doc.firstChild!.nodeSize;
    tr.insert(insertAt, paragraph);
    tr.setSelection(TextSelection.create(tr.doc, insertAt + 1)).scrollIntoView();
    dispatch(tr);
  }
  return true;
}

/**
 * Backspace never reaches into the title: at its start nothing happens, and at the
 * start of the block below it the caret jumps to the title's end (an empty block goes).
 */
export function backspaceAroundTitle(state: EditorState, dispatch?: (tr: Transaction) => void): boolean {
  if (titleSelected(state)) return true;
  const { selection } = state;
  if (!selection.empty) return false;
  const title = leadingTitle(state.doc);
  if (!title) return false;
  const { $from } = selection;
  if (caretInTitle(state)) return $from.parentOffset === 0;

  const second = state.doc.maybeChild(1);
  const atStartOfSecond =
    second !== null && second.isTextblock && $from.depth === 1 && $from.index(0) === 1 && $from.parentOffset === 0;
  if (!atStartOfSecond) return false;
  if (dispatch) {
    const tr = state.tr;
    if (second.textContent.trim() === "") tr.delete(title.nodeSize, title.nodeSize + second.nodeSize);
    tr.setSelection(TextSelection.create(tr.doc, title.nodeSize - 1)).scrollIntoView();
    dispatch(tr);
  }
  return true;
}
