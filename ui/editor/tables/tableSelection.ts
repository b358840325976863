import type { Node as ProseMirrorNode, ResolvedPos } from "@tiptap/pm/model";
import { NodeSelection, TextSelection, type EditorState, type Selection } from "@tiptap/pm/state";
import { CellSelection, TableMap, cellAround } from "@tiptap/pm/tables";

/** Where the table and the cell around a selection are. */
export interface TableAt {
  table: ProseMirrorNode;
  /** Position before the table. */
  pos: number;
  /** Position of the table's first row (the table's content start). */
  start: number;
  map: TableMap;
}

export function tableAround($pos: ResolvedPos): TableAt | null {
  for (let depth = $pos.depth; depth > 0; depth -= 1) {
    const node = $pos.node(depth);
    if (node.type.spec.tableRole === "table") {
      const pos = $pos.before(depth);
      return { table: node, pos, start: pos + 1, map: TableMap.get(node) };
    }
  }
  return null;
}

export function tableAtPos(doc: ProseMirrorNode, pos: number): TableAt | null {
  const node = doc.nodeAt(pos);
  if (!node || node.type.spec.tableRole !== "table") return null;
  return { table: node, pos, start: pos + 1, map: TableMap.get(node) };
}

export function isCellSelection(selection: Selection): selection is CellSelection {
  return selection instanceof CellSelection;
}

export function isTableNodeSelection(selection: Selection): selection is NodeSelection {
  return selection instanceof NodeSelection && selection.node.type.spec.tableRole === "table";
}

/** The active cell: the head cell of a cell selection, else the cell holding the selection. */
export function activeCell(state: EditorState): ResolvedPos | null {
  const { selection } = state;
  if (isCellSelection(selection)) return selection.$headCell;
  return cellAround(selection.$from);
}

export function selectionInTable(state: EditorState): boolean {
  const { selection } = state;
  if (isCellSelection(selection) || isTableNodeSelection(selection)) return true;
  return cellAround(selection.$from) !== null;
}

/** The text range of a cell (inside its one paragraph), from the position before the cell. */
export function cellTextRange(doc: ProseMirrorNode, cellPos: number): { from: number; to: number } {
  const cell = doc.nodeAt(cellPos)!;
  const paragraph = cell.firstChild;
  const from = cellPos + 2;
  return { from, to: paragraph ? from + paragraph.content.size : from };
}

/** A caret at the start of a cell's text. */
export function caretAtCellStart(doc: ProseMirrorNode, cellPos: number): Selection {
  return TextSelection.near(doc.resolve(cellTextRange(doc, cellPos).from));
}

export function caretAtCellEnd(doc: ProseMirrorNode, cellPos: number): Selection {
  return TextSelection.near(doc.resolve(cellTextRange(doc, cellPos).to), -1);
}

/** Every cell of the table as one cell selection. */
export function wholeTableSelection(doc: ProseMirrorNode, at: TableAt): CellSelection {
  const { map, start } = at;
  const first = start + map.map[0];
  const last = start + map.map[map.map.length - 1];
  return CellSelection.create(doc, first, last);
}

/** True when a cell selection covers every cell of its table. */
export function coversWholeTable(selection: CellSelection): boolean {
  return selection.isRowSelection() && selection.isColSelection();
}

export function cellCount(at: TableAt): number {
  return new Set(at.map.map).size;
}

/** True when any cell of the range holds text other than white space or any inline node. */
export function cellsHoldContent(cells: ProseMirrorNode[]): boolean {
  return cells.some((cell) => {
    let found = false;
    cell.descendants((node) => {
      if (found) return false;
      if (node.isText ? node.text!.trim() !== "" : node.isInline) found = true;
      return !found;
    });
    return found;
  });
}
