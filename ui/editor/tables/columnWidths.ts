import type { Node as ProseMirrorNode } from "@tiptap/pm/model";

export const DEFAULT_CELL_MIN_WIDTH = 80;

/**
 * Each column's stored width as shown: the first-row cell's `colwidth` entry for the column,
 * raised to the minimum; null where none is stored (the column then shares the room left).
 */
export function storedColumnWidths(table: ProseMirrorNode, minWidth = DEFAULT_CELL_MIN_WIDTH): (number | null)[] {
  const widths: (number | null)[] = [];
  const firstRow = table.firstChild;
  if (!firstRow) return widths;
  firstRow.forEach((cell) => {
    const span = Math.max(1, Number(cell.attrs.colspan) || 1);
    const colwidth: unknown = cell.attrs.colwidth;
    for (let i = 0; i < span; i += 1) {
      const entry = Array.isArray(colwidth) ? Number(colwidth[i]) : NaN;
      widths.push(Number.isFinite(entry) && entry > 0 ? Math.max(minWidth, entry) : null);
    }
  });
  return widths;
}

/** The stored widths with the minimum where none is stored. */
export function columnWidthsOf(table: ProseMirrorNode, minWidth = DEFAULT_CELL_MIN_WIDTH): number[] {
  return storedColumnWidths(table, minWidth).map((width) => width ?? minWidth);
}

/**
 * How a table with these column widths is laid out (fixed layout). When every column has its
 * width the table is their sum; otherwise it spans the text column (the style sheet's 100 %),
 * the columns without a width sharing what the others leave, and it is never narrower than
 * the stored widths plus the minimum for each of the others (it then scrolls).
 */
export function tableLayout(
  widths: readonly (number | null)[],
  minWidth = DEFAULT_CELL_MIN_WIDTH,
): { cols: (string | null)[]; width: string | null; minWidth: string | null } {
  const cols = widths.map((width) => (width === null ? null : `${Math.max(1, width)}px`));
  const total = widths.reduce<number>((sum, width) => sum + (width === null ? minWidth : Math.max(1, width)), 0);
  const fixed = widths.length > 0 && widths.every((width) => width !== null);
  return fixed ? { cols, width: `${total}px`, minWidth: null } : { cols, width: null, minWidth: `${total}px` };
}
