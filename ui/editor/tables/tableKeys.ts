import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { NodeSelection, Selection, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import {
  CellSelection,
  TableMap,
  addRow,
  cellAround,
  deleteColumn,
  deleteRow,
  deleteTable,
  goToNextCell,
  nextCell,
} from "@tiptap/pm/tables";
import {
  activeCell,
  caretAtCellEnd,
  caretAtCellStart,
  cellCount,
  cellTextRange,
  cellsHoldContent,
  coversWholeTable,
  isCellSelection,
  isTableNodeSelection,
  tableAround,
  tableAtPos,
  wholeTableSelection,
  type TableAt,
} from "./tableSelection";

export type Dispatch = ((tr: Transaction) => void) | undefined;
export type TableCommand = (state: EditorState, dispatch: Dispatch) => boolean;

/** Meta of the table behaviour's plugin: the whole table is selected by Mod-a and painted filled. */
export const SET_FULL_TABLE_HIGHLIGHT = "setFullTableSelectionHighlight";

/** The cell position at a row and column of a table, or null outside it. */
function cellAt(at: TableAt, row: number, col: number): number | null {
  if (row < 0 || row >= at.map.height || col < 0 || col >= at.map.width) return null;
  return at.start + at.map.map[row * at.map.width + col];
}

/** Adds a row after the last one; answers the transaction and the table as it is then. */
function appendRow(state: EditorState, at: TableAt): { tr: Transaction; at: TableAt } | null {
  const tr = state.tr;
  try {
    addRow(tr, { map: at.map, tableStart: at.start, table: at.table, left: 0, top: 0, right: 0, bottom: 0 }, at.map.height);
  } catch {
    return null;
  }
  const grown = tableAtPos(tr.doc, at.pos);
  if (!grown || grown.map.height <= at.map.height) return null;
  return { tr, at: grown };
}

/** Enter in a cell: the start of the cell below, adding a row after the last. */
export const enterInTable: TableCommand = (state, dispatch) => {
  const $cell = activeCell(state);
  if (!$cell) return false;
  const at = tableAround($cell)!;
  const rect = at.map.findCell($cell.pos - at.start);
  const below = cellAt(at, rect.bottom, rect.left);
  if (below !== null) {
    dispatch?.(state.tr.setSelection(caretAtCellStart(state.doc, below)).scrollIntoView());
    return true;
  }
  const grown = appendRow(state, at);
  if (!grown) return false;
  const target = cellAt(grown.at, at.map.height, rect.left)!;
  dispatch?.(grown.tr.setSelection(caretAtCellStart(grown.tr.doc, target)).scrollIntoView());
  return true;
};

export const shiftEnterInTable: TableCommand = (state, dispatch) => {
  if (!activeCell(state) || isCellSelection(state.selection)) return false;
  const hardBreak = state.schema.nodes.hardBreak;
  if (!hardBreak) return false;
  dispatch?.(state.tr.replaceSelectionWith(hardBreak.create()).scrollIntoView());
  return true;
};

/** Tab: the next cell; in the last cell a new row and its first cell. */
export const tabInTable: TableCommand = (state, dispatch) => {
  const $cell = activeCell(state);
  if (!$cell) return false;
  if (goToNextCell(1)(state, dispatch)) return true;
  const at = tableAround($cell)!;
  const grown = appendRow(state, at);
  if (!grown) return true;
  const target = cellAt(grown.at, at.map.height, 0)!;
  dispatch?.(grown.tr.setSelection(caretAtCellStart(grown.tr.doc, target)).scrollIntoView());
  return true;
};

/** Shift-Tab: the previous cell; the first cell keeps the caret, and the key. */
export const shiftTabInTable: TableCommand = (state, dispatch) => {
  if (!activeCell(state)) return false;
  goToNextCell(-1)(state, dispatch);
  return true;
};

function singleCell(selection: Selection): CellSelection | null {
  return isCellSelection(selection) && selection.$anchorCell.pos === selection.$headCell.pos ? selection : null;
}

/** Arrow keys inside a table: move a one-cell selection, or step between cells at a cell's edge. */
export function arrowInTable(axis: "horiz" | "vert", dir: 1 | -1): TableCommand {
  return (state, dispatch) => {
    const single = singleCell(state.selection);
    if (single) {
      const $next = nextCell(single.$headCell, axis, dir);
      if ($next) dispatch?.(state.tr.setSelection(new CellSelection($next)).scrollIntoView());
      return true;
    }
    const { selection } = state;
    if (isCellSelection(selection) || !selection.empty) return false;
    const $cell = cellAround(selection.$head);
    if (!$cell) return false;
    if (axis === "horiz") {
      const range = cellTextRange(state.doc, $cell.pos);
      const atEdge = dir > 0 ? selection.head === range.to : selection.head === range.from;
      if (!atEdge) return false;
    }
    const $next = nextCell($cell, axis, dir);
    if (!$next) return false;
    const target = dir > 0 || axis === "vert" ? caretAtCellStart(state.doc, $next.pos) : caretAtCellEnd(state.doc, $next.pos);
    dispatch?.(state.tr.setSelection(target).scrollIntoView());
    return true;
  };
}

/** The start of the block after a top-level node, appending a paragraph when there is none. */
function enterBlockAfter(state: EditorState, after: number): Transaction {
  const tr = state.tr;
  const next = tr.doc.nodeAt(after);
  if (!next) {
    tr.insert(after, state.schema.nodes.paragraph.create());
    return tr.setSelection(TextSelection.create(tr.doc, after + 1)).scrollIntoView();
  }
  if (next.isTextblock) return tr.setSelection(TextSelection.create(tr.doc, after + 1)).scrollIntoView();
  const inside = Selection.findFrom(tr.doc.resolve(after), 1, true);
  const selection = next.type.spec.selectable === false && inside ? inside : NodeSelection.create(tr.doc, after);
  return tr.setSelection(selection).scrollIntoView();
}

function endOfBlockBefore(state: EditorState, before: number): Transaction | null {
  const $before = state.doc.resolve(before);
  const previous = $before.nodeBefore;
  if (!previous) return null;
  const selection = previous.isTextblock
    ? TextSelection.create(state.doc, before - 1)
    : (Selection.findFrom($before, -1, true) ?? NodeSelection.create(state.doc, before - previous.nodeSize));
  return state.tr.setSelection(selection).scrollIntoView();
}

/** ArrowDown / ArrowUp next to a table or with a table node-selected: step over it. */
export function arrowAroundTable(dir: 1 | -1): TableCommand {
  return (state, dispatch) => {
    const { selection } = state;
    if (isTableNodeSelection(selection) && selection.$from.depth === 0) {
      const tr = dir > 0 ? enterBlockAfter(state, selection.to) : endOfBlockBefore(state, selection.from);
      if (!tr) return false;
      dispatch?.(tr);
      return true;
    }
    if (!(selection instanceof TextSelection) || !selection.empty) return false;
    const { $head } = selection;
    if ($head.depth !== 1 || !$head.parent.isTextblock) return false;
    if (dir > 0) {
      if ($head.parentOffset !== $head.parent.content.size) return false;
      const after = $head.after(1);
      const table = state.doc.nodeAt(after);
      if (!table || table.type.spec.tableRole !== "table") return false;
      dispatch?.(enterBlockAfter(state, after + table.nodeSize));
      return true;
    }
    if ($head.parentOffset !== 0) return false;
    const before = $head.before(1);
    const table = state.doc.resolve(before).nodeBefore;
    if (!table || table.type.spec.tableRole !== "table") return false;
    const tr = endOfBlockBefore(state, before - table.nodeSize);
    if (!tr) return false;
    dispatch?.(tr);
    return true;
  };
}

/** Mod-a in a table: the active cell's text, then every cell. */
export const selectAllInTable: TableCommand = (state, dispatch) => {
  const { selection } = state;
  if (isCellSelection(selection) || isTableNodeSelection(selection)) return false;
  const $cell = cellAround(selection.$from);
  if (!$cell) return false;
  const range = cellTextRange(state.doc, $cell.pos);
  if (selection.from !== range.from || selection.to !== range.to) {
    const text = TextSelection.create(state.doc, range.from, range.to);
    dispatch?.(state.tr.setSelection(text).setMeta(SET_FULL_TABLE_HIGHLIGHT, false));
    return true;
  }
  const at = tableAround($cell)!;
  if (cellCount(at) <= 1) return false;
  dispatch?.(state.tr.setSelection(wholeTableSelection(state.doc, at)).setMeta(SET_FULL_TABLE_HIGHLIGHT, true));
  return true;
};

/** Escape widens: the cell, then every cell, then the table itself. */
export const escapeInTable: TableCommand = (state, dispatch) => {
  const { selection } = state;
  if (isCellSelection(selection)) {
    const at = tableAround(selection.$headCell)!;
    if (singleCell(selection) && cellCount(at) > 1) {
      dispatch?.(state.tr.setSelection(wholeTableSelection(state.doc, at)));
      return true;
    }
    dispatch?.(state.tr.setSelection(NodeSelection.create(state.doc, at.pos)));
    return true;
  }
  if (!(selection instanceof TextSelection)) return false;
  const $cell = cellAround(selection.$from);
  if (!$cell) return false;
  dispatch?.(state.tr.setSelection(new CellSelection($cell)));
  return true;
};

function emptyCells(tr: Transaction, positions: number[], paragraph: () => ProseMirrorNode): void {
  // From the last cell back, so earlier positions stay valid.
  for (const pos of [...positions].sort((a, b) => b - a)) {
    const cell = tr.doc.nodeAt(pos)!;
    tr.replaceWith(pos + 1, pos + cell.nodeSize - 1, paragraph());
  }
}

function cellPositions(table: ProseMirrorNode, start: number): number[] {
  return [...new Set(TableMap.get(table).map)].map((offset) => start + offset);
}

/** Backspace / Delete on whole rows, columns, the table, or next to a table. */
export function deleteInTable(key: "Backspace" | "Delete"): TableCommand {
  return (state, dispatch) => {
    const { selection } = state;
    const paragraph = () => state.schema.nodes.paragraph.create();
    if (isCellSelection(selection)) {
      const rows = selection.isRowSelection();
      const cols = selection.isColSelection();
      if (!rows && !cols) return false;
      const cells: ProseMirrorNode[] = [];
      const positions: number[] = [];
      selection.forEachCell((cell, pos) => {
        cells.push(cell);
        positions.push(pos);
      });
      if (cellsHoldContent(cells)) {
        if (dispatch) {
          const tr = state.tr;
          emptyCells(tr, positions, paragraph);
          const $anchor = tr.doc.resolve(tr.mapping.map(selection.$anchorCell.pos));
          const $head = tr.doc.resolve(tr.mapping.map(selection.$headCell.pos));
          dispatch(tr.setSelection(new CellSelection($anchor, $head)));
        }
        return true;
      }
      if (coversWholeTable(selection)) return deleteTable(state, dispatch);
      return rows ? deleteRow(state, dispatch) : deleteColumn(state, dispatch);
    }
    if (isTableNodeSelection(selection)) {
      const tableNode = selection.node;
      if (cellsHoldContent([tableNode])) {
        if (dispatch) {
          const tr = state.tr;
          emptyCells(tr, cellPositions(tableNode, selection.from + 1), paragraph);
          dispatch(tr.setSelection(NodeSelection.create(tr.doc, selection.from)));
        }
        return true;
      }
      dispatch?.(state.tr.deleteSelection().scrollIntoView());
      return true;
    }
    if (!(selection instanceof TextSelection) || !selection.empty) return false;
    const { $head } = selection;
    if ($head.depth !== 1 || !$head.parent.isTextblock) return false;
    if (key === "Delete" && $head.parentOffset === $head.parent.content.size) {
      const after = $head.after(1);
      if (!tableAtPos(state.doc, after)) return false;
      dispatch?.(state.tr.setSelection(NodeSelection.create(state.doc, after)));
      return true;
    }
    if (key === "Backspace" && $head.parentOffset === 0) {
      const before = $head.before(1);
      const table = state.doc.resolve(before).nodeBefore;
      if (!table || table.type.spec.tableRole !== "table") return false;
      dispatch?.(state.tr.setSelection(NodeSelection.create(state.doc, before - table.nodeSize)));
      return true;
    }
    return false;
  };
}

/** Block shortcuts that typing in a cell must not run: the text is kept as typed. */
const BLOCK_SHORTCUTS = [
  /^#{1,3} $/,
  /^(---|—-|___ |\*\*\* )$/,
  /^\s*> $/,
  /^[a-zA-Z]\. $/,
  /^[ivxlcdm]+\. $/i,
];

/** The text of a cell paragraph before the caret and the typed text would complete a block shortcut. */
export function completesBlockShortcut(textBefore: string, typed: string): boolean {
  const text = textBefore + typed;
  return BLOCK_SHORTCUTS.some((pattern) => pattern.test(text));
}

/** Typing with a cell selection goes to the end of the head cell; in a cell no block shortcut runs. */
export function tableTextInput(state: EditorState, from: number, to: number, text: string): Transaction | null {
  const { selection } = state;
  if (isCellSelection(selection)) {
    const end = cellTextRange(state.doc, selection.$headCell.pos).to;
    const tr = state.tr.insertText(text, end);
    return tr.setSelection(TextSelection.create(tr.doc, end + text.length)).scrollIntoView();
  }
  const $from = state.doc.resolve(from);
  if (!cellAround($from) || !$from.parent.isTextblock) return null;
  const before = $from.parent.textBetween(0, $from.parentOffset, undefined, "\ufffc");
  if (!completesBlockShortcut(before, text)) return null;
  return state.tr.insertText(text, from, to);
}
