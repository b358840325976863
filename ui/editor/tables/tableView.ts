import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { DEFAULT_CELL_MIN_WIDTH, storedColumnWidths, tableLayout } from "./columnWidths";

/**
 * A table in an editable editor: a wrapper, a horizontal scroll container, and the column
 * widths from the cells' `colwidth`; columns without one share the rest of the text column
 * (`tableLayout`). The resizing plugin writes pixel `col` widths while dragging; `isDragging`
 * tells the view not to overwrite that preview.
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
    applyColumnWidths(this.table, this.colgroup, storedColumnWidths(this.node, this.minWidth), this.minWidth);
  }

  ignoreMutation(record: ViewMutationRecord): boolean {
    if (record.type === "selection") return false;
    return !this.contentDOM.contains(record.target) || record.target === this.contentDOM && record.type === "attributes";
  }
}

/**
 * Sets one `col` per width (reusing, adding, removing) and the table's width: their sum when
 * every width is known; a null width leaves its column to share the room (`tableLayout`).
 */
export function applyColumnWidths(
  table: HTMLTableElement,
  colgroup: HTMLTableColElement,
  widths: readonly (number | null)[],
  minWidth = DEFAULT_CELL_MIN_WIDTH,
): void {
  const layout = tableLayout(widths, minWidth);
  let col = colgroup.firstElementChild as HTMLTableColElement | null;
  for (const width of layout.cols) {
    if (!col) col = colgroup.appendChild(document.createElement("col"));
    col.style.width = width ?? "";
    col = col.nextElementSibling as HTMLTableColElement | null;
  }
  while (col) {
    const next = col.nextElementSibling as HTMLTableColElement | null;
    col.remove();
    col = next;
  }
  table.style.width = layout.width ?? "";
  table.style.minWidth = layout.minWidth ?? "";
}
