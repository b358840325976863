import { Extension, type Editor } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { cellAround } from "@tiptap/pm/tables";
import {
  SET_FULL_TABLE_HIGHLIGHT,
  arrowAroundTable,
  arrowInTable,
  deleteInTable,
  enterInTable,
  escapeInTable,
  selectAllInTable,
  shiftEnterInTable,
  shiftTabInTable,
  tabInTable,
  tableTextInput,
  type TableCommand,
} from "./tableKeys";
import { createOverlayPainter } from "./tableOverlay";
import { activeCell, cellTextRange, coversWholeTable, isCellSelection } from "./tableSelection";

interface TableBehaviorState {
  highlightFullTableSelection: boolean;
}

export const tableBehaviorKey = new PluginKey<TableBehaviorState>("tableBehavior");
export const activeCellKey = new PluginKey("activeCell");

/** Whether Mod-a's whole-table selection is painted filled. */
export function fullTableHighlight(state: EditorState): boolean {
  return tableBehaviorKey.getState(state)?.highlightFullTableSelection ?? false;
}

/** The table's own keys, selection painting, cell copy and cut, and typing rules. */
export const tableBehavior = Extension.create({
  name: "tableBehavior",
  priority: 120,

  addKeyboardShortcuts() {
    const run = (command: TableCommand) => () => {
      const { editor } = this;
      if (!editor.isEditable) return false;
      return command(editor.state, editor.view.dispatch);
    };
    const either = (first: TableCommand, second: TableCommand): TableCommand => (state, dispatch) =>
      first(state, dispatch) || second(state, dispatch);
    return {
      Enter: run(enterInTable),
      "Shift-Enter": run(shiftEnterInTable),
      Tab: run(tabInTable),
      "Shift-Tab": run(shiftTabInTable),
      ArrowRight: run(arrowInTable("horiz", 1)),
      ArrowLeft: run(arrowInTable("horiz", -1)),
      ArrowDown: run(either(arrowInTable("vert", 1), arrowAroundTable(1))),
      ArrowUp: run(either(arrowInTable("vert", -1), arrowAroundTable(-1))),
      "Mod-a": run(selectAllInTable),
      Escape: run(escapeInTable),
      Backspace: run(deleteInTable("Backspace")),
      Delete: run(deleteInTable("Delete")),
    };
  },

  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin<TableBehaviorState>({
        key: tableBehaviorKey,
        state: {
          init: () => ({ highlightFullTableSelection: false }),
          apply(tr, previous, _old, state) {
            const meta = tr.getMeta(SET_FULL_TABLE_HIGHLIGHT);
            if (meta === true) {
              const { selection } = state;
              return { highlightFullTableSelection: isCellSelection(selection) && coversWholeTable(selection) };
            }
            if (meta === false || tr.selectionSet) return { highlightFullTableSelection: false };
            return previous;
          },
        },
        props: {
          handleTextInput(view, from, to, text) {
            if (!editor.isEditable) return false;
            const tr = tableTextInput(view.state, from, to, text);
            if (!tr) return false;
            view.dispatch(tr);
            return true;
          },
          handleDOMEvents: {
            copy: (view, event) => copyCellText(editor, view, event, false),
            cut: (view, event) => copyCellText(editor, view, event, true),
            wheel: (_view, event) => {
              // A trackpad pinch arrives as a wheel event with Control held: not a page zoom over a table.
              if (event.ctrlKey && (event.target as Element | null)?.closest?.(".tableWrapper")) {
                event.preventDefault();
                return true;
              }
              return false;
            },
          },
        },
        view: (view) => {
          const painter = createOverlayPainter(view, () => fullTableHighlight(view.state));
          return { update: () => painter.update(), destroy: () => painter.destroy() };
        },
      }),
      new Plugin({
        key: activeCellKey,
        props: {
          decorations(state) {
            if (isCellSelection(state.selection)) return null;
            const $cell = activeCell(state);
            if (!$cell) return null;
            const cell = state.doc.nodeAt($cell.pos);
            if (!cell) return null;
            return DecorationSet.create(state.doc, [Decoration.node($cell.pos, $cell.pos + cell.nodeSize, { class: "activeCell" })]);
          },
        },
      }),
    ];
  },
});

/** With an empty caret in a cell, copy and cut take the cell's text as plain text only. */
function copyCellText(editor: Editor, view: EditorView, event: ClipboardEvent, cut: boolean): boolean {
  const { state } = view;
  const { selection } = state;
  if (!selection.empty || isCellSelection(selection) || !event.clipboardData) return false;
  if (cut && !editor.isEditable) return false;
  const $cell = cellAround(selection.$from);
  if (!$cell) return false;
  const cell = state.doc.nodeAt($cell.pos)!;
  const text = cell.textContent;
  if (text === "") return false;
  event.preventDefault();
  event.clipboardData.clearData();
  event.clipboardData.setData("text/plain", text);
  if (cut) {
    const range = cellTextRange(state.doc, $cell.pos);
    const tr = state.tr.replaceWith($cell.pos + 1, $cell.pos + cell.nodeSize - 1, state.schema.nodes.paragraph.create());
    view.dispatch(tr.setSelection(TextSelection.create(tr.doc, range.from)));
  }
  return true;
}
