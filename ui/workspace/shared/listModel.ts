// The sidebar's lists derived from the flat page lists and the page order, and the drop-target
// identifiers of the page tree. Unchanged items keep their object identity, so memoised rows
// do not re-render when a list is rebuilt.
import { compareText } from "./collation";

export interface PageSummary {
  id: string;
  title: string;
  folderId?: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface FolderSummary {
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
}

export interface PageOrder {
  root: string[];
  folders: Record<string, string[]>;
}

export const EMPTY_PAGE_ORDER: PageOrder = Object.freeze({ root: [], folders: {} }) as PageOrder;

function hasFolder(page: { folderId?: string | null }): page is { folderId: string } {
  return typeof page.folderId === "string" && page.folderId !== "";
}

/** Items in the order the list names; the rest after them, oldest first, then by id. */
export function orderByIdList<T extends { id: string; createdAt: string }>(items: readonly T[], ids: readonly string[]): T[] {
  const byId = new Map<string, T>();
  for (const item of items) byId.set(item.id, item);
  const ordered: T[] = [];
  const named = new Set<string>();
  for (const id of ids) {
    const item = byId.get(id);
    if (item && !named.has(id)) {
      ordered.push(item);
      named.add(id);
    }
  }
  if (ordered.length === items.length) return ordered;
  const rest = items.filter((item) => !named.has(item.id));
  rest.sort((a, b) => compareText(a.createdAt, b.createdAt) || compareText(a.id, b.id));
  return ordered.concat(rest);
}

export function buildRootPages<T extends PageSummary>(pages: readonly T[], order: PageOrder): T[] {
  return orderByIdList(
    pages.filter((page) => !hasFolder(page)),
    order.root,
  );
}

export function buildPagesByFolder<T extends PageSummary>(pages: readonly T[], order: PageOrder): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const page of pages) {
    if (!hasFolder(page)) continue;
    let group = groups.get(page.folderId);
    if (!group) groups.set(page.folderId, (group = []));
    group.push(page);
  }
  for (const [folderId, group] of groups) groups.set(folderId, orderByIdList(group, order.folders[folderId] ?? []));
  return groups;
}

export function groupTrashedPagesByFolder<T extends PageSummary>(trashed: readonly T[], trashedFolderIds: ReadonlySet<string>): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const page of trashed) {
    if (!hasFolder(page) || !trashedFolderIds.has(page.folderId)) continue;
    let group = groups.get(page.folderId);
    if (!group) groups.set(page.folderId, (group = []));
    group.push(page);
  }
  return groups;
}

export function selectRootTrashedPages<T extends PageSummary>(trashed: readonly T[], trashedFolderIds: ReadonlySet<string>): T[] {
  return trashed.filter((page) => !hasFolder(page) || !trashedFolderIds.has(page.folderId));
}

// Drop targets: "slot:root:N", "slot:folder:<id>:N", "folder:<id>", "folder-empty:<id>".

export type DropSlot = { kind: "root-slot"; position: number } | { kind: "folder-slot"; folderId: string; position: number };

export const rootSlotId = (position: number) => `slot:root:${position}`;
export const folderSlotId = (folderId: string, position: number) => `slot:folder:${folderId}:${position}`;
export const folderTargetId = (folderId: string) => `folder:${folderId}`;
export const folderEmptyTargetId = (folderId: string) => `folder-empty:${folderId}`;

function wholeNumber(text: string): number | null {
  return /^\d+$/.test(text) ? Number(text) : null;
}

export function parseDropSlotId(id: string): DropSlot | null {
  const parts = id.split(":");
  if (parts.length === 3 && parts[0] === "slot" && parts[1] === "root") {
    const position = wholeNumber(parts[2]);
    return position === null ? null : { kind: "root-slot", position };
  }
  if (parts.length === 4 && parts[0] === "slot" && parts[1] === "folder" && parts[2] !== "") {
    const position = wholeNumber(parts[3]);
    return position === null ? null : { kind: "folder-slot", folderId: parts[2], position };
  }
  return null;
}

export function toDropIndicatorId(id: string, expandedFolderIds: ReadonlySet<string>): string | null {
  if (id.startsWith("folder-empty:")) {
    const folderId = id.slice("folder-empty:".length);
    return folderId !== "" && expandedFolderIds.has(folderId) ? folderTargetId(folderId) : null;
  }
  if (id.startsWith("folder:")) return id.length > "folder:".length ? id : null;
  const slot = parseDropSlotId(id);
  if (!slot) return null;
  if (slot.kind === "folder-slot" && !expandedFolderIds.has(slot.folderId)) return null;
  return id;
}

export function resolveDropIndicatorId(
  overId: string | null | undefined,
  fallbackId: string | null | undefined,
  expandedFolderIds: ReadonlySet<string>,
): string | null {
  const fromOver = overId ? toDropIndicatorId(overId, expandedFolderIds) : null;
  if (fromOver) return fromOver;
  return fallbackId ? toDropIndicatorId(fallbackId, expandedFolderIds) : null;
}

export interface SidebarCursorState {
  cursor: "pointer" | "not-allowed";
  reason: "none" | "blocked-source-drag" | "invalid-drop-target";
}

export function getSidebarCursorState(isDragActive: boolean, isBlockedDragIntent: boolean, isOverTrash: boolean): SidebarCursorState {
  if (isBlockedDragIntent) return { cursor: "not-allowed", reason: "blocked-source-drag" };
  if (isDragActive && isOverTrash) return { cursor: "not-allowed", reason: "invalid-drop-target" };
  return { cursor: "pointer", reason: "none" };
}
