import { mergeAttributes } from "@tiptap/core";
import { Table, TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { cappedTableResizing, cappedTableView, type CappedTableResizingOptions } from "./cappedTableResizing";
import { DEFAULT_CELL_MIN_WIDTH, columnWidthsOf, tableWidthOf } from "./columnWidths";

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
 * The stock table, its own resizing off. Editable editors with the resizing extension draw it
 * through the resizing view; this rendering (read-only editors, HTML) gives the same wrapper and widths.
 */
export const table = Table.extend({
  renderHTML({ node, HTMLAttributes }: { node: ProseMirrorNode; HTMLAttributes: Record<string, unknown> }) {
    const widths = columnWidthsOf(node, DEFAULT_CELL_MIN_WIDTH);
    return [
      "div",
      { class: "tableWrapper" },
      [
        "table",
        mergeAttributes(this.options.HTMLAttributes, HTMLAttributes, { style: `width: ${tableWidthOf(widths)}px` }),
        ["colgroup", ...widths.map((width) => ["col", { style: `width: ${Math.max(1, width)}px` }])],
        ["tbody", 0],
      ],
    ];
  },

  addNodeView() {
    // A read-only editor keeps the stock rendering of tables, as it has no resizing.
    if (!this.editor.options.editable) return null;
    const resizing = this.editor.extensionManager.extensions.find((extension) => extension.name === cappedTableResizing.name);
    if (!resizing) return null;
    const minWidth = (resizing.options as CappedTableResizingOptions).defaultCellMinWidth;
    return ({ node, view }) => cappedTableView(node, view, minWidth);
  },
}).configure({
  allowTableNodeSelection: true,
  renderWrapper: true,
  cellMinWidth: 80,
  resizable: false,
  View: null,
});
