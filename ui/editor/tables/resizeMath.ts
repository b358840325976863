import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { TableMap } from "@tiptap/pm/tables";

/**
 * Widths while dragging: the target column follows the pointer and keeps at least the minimum;
 * every other column keeps its start width, so the table grows or shrinks by as much.
 */
export function previewWidths(startWidths: readonly number[], targetCol: number, deltaX: number, minWidth: number): number[] {
  return startWidths.map((width, index) => {
    const base = Math.max(minWidth, Math.round(width));
    return index === targetCol ? Math.max(minWidth, Math.round(base + deltaX)) : base;
  });
}

/** Writes the column widths into every cell's `colwidth`, once per cell (row spans included). */
export function commitColumnWidths(tr: Transaction, tablePos: number, widths: number[]): Transaction {
  const table = tr.doc.nodeAt(tablePos) as ProseMirrorNode;
  const map = TableMap.get(table);
  const start = tablePos + 1;
  const seen = new Set<number>();
  for (let row = 0; row < map.height; row += 1) {
    for (let col = 0; col < map.width; col += 1) {
      const offset = map.map[row * map.width + col];
      if (seen.has(offset)) continue;
      seen.add(offset);
      const cell = table.nodeAt(offset)!;
      const span = Math.max(1, Number(cell.attrs.colspan) || 1);
      const firstCol = map.colCount(offset);
      const existing: unknown = cell.attrs.colwidth;
      const colwidth = Array.isArray(existing) && existing.length === span ? [...existing] : new Array<number>(span).fill(0);
      for (let i = 0; i < span; i += 1) {
        const width = widths[firstCol + i];
        if (typeof width === "number") colwidth[i] = Math.max(1, Math.round(width));
      }
      tr.setNodeMarkup(start + offset, undefined, { ...cell.attrs, colwidth });
    }
  }
  return tr;
}
