import type { Node as ProseMirrorNode } from "@tiptap/pm/model";

export const DEFAULT_CELL_MIN_WIDTH = 80;

/**
 * Column widths as shown: each first-row cell's `colwidth` entry per spanned column, raised to
 * the minimum, or the minimum where none is stored (a table never resized is 80 px a column).
 */
export function columnWidthsOf(table: ProseMirrorNode, minWidth = DEFAULT_CELL_MIN_WIDTH): number[] {
  const widths: number[] = [];
  const firstRow = table.firstChild;
  if (!firstRow) return widths;
  firstRow.forEach((cell) => {
    const span = Math.max(1, Number(cell.attrs.colspan) || 1);
    const colwidth: unknown = cell.attrs.colwidth;
    for (let i = 0; i < span; i += 1) {
      const entry = Array.isArray(colwidth) ? Number(colwidth[i]) : NaN;
      widths.push(Number.isFinite(entry) && entry > 0 ? Math.max(minWidth, entry) : minWidth);
    }
  });
  return widths;
}

/** The table's width for these columns: their sum, each at least 1 px (fixed layout). */
export function tableWidthOf(widths: readonly number[]): number {
  return widths.reduce((sum, width) => sum + Math.max(1, width), 0);
}
