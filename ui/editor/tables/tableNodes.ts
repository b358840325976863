import { mergeAttributes } from "@tiptap/core";
import { Table, TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { columnWidthsOf, DEFAULT_CELL_MIN_WIDTH } from "./columnWidths";

/** Cells hold exactly one paragraph; their attributes are the stored form's, in its order. */
const cellAttributes = () => ({
  colspan: { default: 1 },
  rowspan: { default: 1 },
  colwidth: {
    default: null,
    parseHTML: (element: HTMLElement) => {
      const value = element.getAttribute("colwidth");
      if (!value) return null;
      const widths = value.split(",").map((width) => Number.parseInt(width, 10));
      return widths.every((width) => Number.isFinite(width)) ? widths : null;
    },
  },
});

export const tableCell = TableCell.extend({
  content: "paragraph",
  addAttributes: cellAttributes,
});

export const tableHeader = TableHeader.extend({
  content: "paragraph",
  addAttributes: cellAttributes,
});

export const tableRow = TableRow;

/**
 * The stock table, its own resizing off. Editable editors draw it through the resizing
 * extension's view; this rendering (read-only editors, HTML) gives the same wrapper and widths.
 */
export const table = Table.extend({
  renderHTML({ node, HTMLAttributes }: { node: ProseMirrorNode; HTMLAttributes: Record<string, unknown> }) {
    const widths = columnWidthsOf(node, DEFAULT_CELL_MIN_WIDTH);
    const total = widths.reduce((sum, width) => sum + width, 0);
    return [
      "div",
      { class: "tableWrapper" },
      [
        "table",
        mergeAttributes(this.options.HTMLAttributes, HTMLAttributes, { style: `width: ${total}px` }),
        ["colgroup", ...widths.map((width) => ["col", { style: `width: ${width}px` }])],
        ["tbody", 0],
      ],
    ];
  },
}).configure({
  allowTableNodeSelection: true,
  renderWrapper: true,
  cellMinWidth: 80,
  resizable: false,
  View: null,
});
