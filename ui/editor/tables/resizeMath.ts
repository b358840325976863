import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { TableMap } from "@tiptap/pm/tables";

/** Widths while dragging: the target column follows the pointer, every column at least the minimum. */
export function previewWidths(
  startWidths: number[],
  targetCol: number,
  deltaX: number,
  minWidth: number,
  maxTotal = Number.POSITIVE_INFINITY,
): number[] {
  const widths = startWidths.map((width) => Math.max(minWidth, Math.round(width)));
  const startTotal = widths.reduce((sum, width) => sum + width, 0);
  widths[targetCol] = Math.max(minWidth, Math.round(widths[targetCol] + deltaX));
  // The table stays within the text column (the scroll bars here show only under the pointer, so
  // a wider table would hide its last column): the room a column takes comes from the columns
  // after it, down to their minimum, and then the drag stops. A table already wider only shrinks.
  // (Start widths rounded up by a pixel or so still count as fitting.)
  const limit = startTotal > maxTotal + widths.length ? startTotal : Math.floor(maxTotal);
  let excess = widths.reduce((sum, width) => sum + width, 0) - limit;
  for (let index = targetCol + 1; excess > 0 && index < widths.length; index += 1) {
    const taken = Math.min(excess, widths[index] - minWidth);
    widths[index] -= taken;
    excess -= taken;
  }
  if (excess > 0) widths[targetCol] -= excess;
  return widths;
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
