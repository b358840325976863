import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { columnWidthsOf, tableWidthOf } from "./columnWidths";

/**
 * A table in an editable editor: a wrapper, a horizontal scroll container, and fixed pixel
 * column widths from the cells' `colwidth` (80 px where none is stored); a table wider than the
 * text scrolls in its container. The resizing plugin writes the `col` widths while dragging;
 * `isDragging` tells the view not to overwrite that preview.
 */
export class CappedTableView implements NodeView {
  dom: HTMLDivElement;
  contentDOM: HTMLTableSectionElement;
  scrollContainer: HTMLDivElement;
  table: HTMLTableElement;
  colgroup: HTMLTableColElement;

  constructor(
    public node: ProseMirrorNode,
    private readonly minWidth: number,
    private readonly isDragging: (view: CappedTableView) => boolean,
  ) {
    this.dom = document.createElement("div");
    this.dom.className = "tableWrapper";
    this.scrollContainer = this.dom.appendChild(document.createElement("div"));
    this.scrollContainer.className = "tableScrollContainer";
    this.table = this.scrollContainer.appendChild(document.createElement("table"));
    this.colgroup = this.table.appendChild(document.createElement("colgroup"));
    this.contentDOM = this.table.appendChild(document.createElement("tbody"));
    this.renderWidths();
  }

  update(node: ProseMirrorNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    if (!this.isDragging(this)) this.renderWidths();
    return true;
  }

  renderWidths(): void {
    applyColumnWidths(this.table, this.colgroup, columnWidthsOf(this.node, this.minWidth));
  }

  ignoreMutation(record: ViewMutationRecord): boolean {
    if (record.type === "selection") return false;
    return !this.contentDOM.contains(record.target) || record.target === this.contentDOM && record.type === "attributes";
  }
}

/** Sets one `col` per width (reusing, adding, removing) and the table's width to their sum. */
export function applyColumnWidths(table: HTMLTableElement, colgroup: HTMLTableColElement, widths: readonly number[]): void {
  let col = colgroup.firstElementChild as HTMLTableColElement | null;
  for (const width of widths) {
    if (!col) col = colgroup.appendChild(document.createElement("col"));
    col.style.width = `${Math.max(1, width)}px`;
    col = col.nextElementSibling as HTMLTableColElement | null;
  }
  while (col) {
    const next = col.nextElementSibling as HTMLTableColElement | null;
    col.remove();
    col = next;
  }
  table.style.width = `${tableWidthOf(widths)}px`;
}
