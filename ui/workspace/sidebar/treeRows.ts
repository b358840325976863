// The page tree as one flat list of rows with fixed heights, so the sidebar can render only the
// rows on screen however many pages the vault holds.
import { folderEmptyTargetId, folderSlotId, rootSlotId, type FolderSummary, type PageSummary } from "../shared/listModel";

export const ROW_HEIGHT = 32;
/** The slot before the first top-level page when there are none: 34 px high, -6 px above, 12 px below. */
export const ROOT_EMPTY_SLOT_SPAN = 40;

export type TreeRow =
  | { kind: "draft"; key: string }
  | { kind: "folder"; key: string; folder: FolderSummary; expanded: boolean; pageCount: number }
  | { kind: "page"; key: string; page: PageSummary; folderId: string | null; nestedFirst: boolean; nestedLast: boolean }
  | { kind: "folder-empty"; key: string; folderId: string }
  | { kind: "slot"; key: string; id: string; nested: boolean; rootEmpty: boolean }
  | { kind: "new-note"; key: string };

export interface TreeInput {
  folders: readonly FolderSummary[];
  rootPages: readonly PageSummary[];
  pagesByFolder: ReadonlyMap<string, readonly PageSummary[]>;
  expandedFolderIds: ReadonlySet<string>;
  isCreatingFolder: boolean;
  showDropSlots: boolean;
}

/** The rows of the tree in display order. Collapsed folders contribute only their own row. */
export function buildTreeRows(input: TreeInput): TreeRow[] {
  const rows: TreeRow[] = [];
  if (input.isCreatingFolder) rows.push({ kind: "draft", key: "folder:draft" });
  input.folders.forEach((folder, folderIndex) => {
    const pages = input.pagesByFolder.get(folder.id) ?? [];
    // The gap under the last folder's last page is also the top level's first slot: one gap, one
    // target, and it is the top level's, so the full-width line drawn there is where the note
    // goes. That folder's end stays reachable through its row, which appends.
    const endSlot = folderIndex < input.folders.length - 1;
    const expanded = input.expandedFolderIds.has(folder.id);
    rows.push({ kind: "folder", key: `folder:${folder.id}`, folder, expanded, pageCount: pages.length });
    if (!expanded) return;
    if (pages.length === 0) {
      rows.push({ kind: "folder-empty", key: folderEmptyTargetId(folder.id), folderId: folder.id });
      return;
    }
    if (input.showDropSlots) rows.push(slot(folderSlotId(folder.id, 0), true, false));
    pages.forEach((page, index) => {
      rows.push(new PageRow(page, folder.id, index === 0, index === pages.length - 1));
      if (input.showDropSlots && (index + 1 < pages.length || endSlot)) rows.push(slot(folderSlotId(folder.id, index + 1), true, false));
    });
  });
  if (input.showDropSlots) rows.push(slot(rootSlotId(0), false, input.rootPages.length === 0));
  input.rootPages.forEach((page, index) => {
    rows.push(new PageRow(page, null, false, false));
    if (input.showDropSlots) rows.push(slot(rootSlotId(index + 1), false, false));
  });
  if (input.folders.length === 0 && input.rootPages.length === 0) rows.push({ kind: "new-note", key: "new-note" });
  return rows;
}

/** A page's row. Its key is made when asked for: the tree has a row for every page, and only the
 * rows on screen are drawn, so a stored key would be a string kept per page for nothing. */
class PageRow {
  readonly kind = "page";
  constructor(
    readonly page: PageSummary,
    readonly folderId: string | null,
    readonly nestedFirst: boolean,
    readonly nestedLast: boolean,
  ) {}
  get key(): string {
    return `page:${this.page.id}`;
  }
}

function slot(id: string, nested: boolean, rootEmpty: boolean): TreeRow {
  return { kind: "slot", key: id, id, nested, rootEmpty };
}

/** How far a row pushes the next one down: slots overlap their neighbours and take no room. */
export function rowSpan(row: TreeRow): number {
  if (row.kind === "slot") return row.rootEmpty ? ROOT_EMPTY_SLOT_SPAN : 0;
  return ROW_HEIGHT;
}

/** Each row's top offset, and the height of the whole tree. */
export function rowOffsets(rows: readonly TreeRow[]): { offsets: Float64Array; total: number } {
  const offsets = new Float64Array(rows.length);
  let top = 0;
  for (let i = 0; i < rows.length; i++) {
    offsets[i] = top;
    top += rowSpan(rows[i]);
  }
  return { offsets, total: top };
}

/** The rows that meet the band [from, to): a binary search for the first, then a walk. */
export function visibleRange(offsets: Float64Array, rows: readonly TreeRow[], from: number, to: number): [number, number] {
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (offsets[mid] + Math.max(rowSpan(rows[mid]), 1) <= from) low = mid + 1;
    else high = mid;
  }
  let end = low;
  while (end < rows.length && offsets[end] < to) end++;
  return [low, end];
}
