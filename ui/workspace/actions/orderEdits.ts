// What a drop or a move-to does to the stored page order. Pure functions over `PageOrder`;
// the ordering hook applies their result at once and then writes it.
import { parseDropSlotId, type PageOrder } from "../shared/listModel";

export interface DropDestination {
  /** The destination list: a folder id, or null for the top level. */
  folderId: string | null;
  /** An insertion index into the destination's rendered list. */
  position: number;
}

/**
 * The list and position a drop target stands for. A folder row means the end of that folder,
 * whose rendered length the caller supplies.
 */
export function resolveDropDestination(targetId: string, folderLength: (folderId: string) => number): DropDestination | null {
  if (targetId.startsWith("folder:")) {
    const folderId = targetId.slice("folder:".length);
    return folderId ? { folderId, position: folderLength(folderId) } : null;
  }
  const slot = parseDropSlotId(targetId);
  if (!slot) return null;
  return slot.kind === "root-slot"
    ? { folderId: null, position: slot.position }
    : { folderId: slot.folderId, position: slot.position };
}

function withList(order: PageOrder, folderId: string | null, ids: string[]): PageOrder {
  return folderId === null
    ? { root: ids, folders: order.folders }
    : { root: order.root, folders: { ...order.folders, [folderId]: ids } };
}

const listOf = (order: PageOrder, folderId: string | null): readonly string[] =>
  folderId === null ? order.root : order.folders[folderId] ?? [];

/**
 * A drop inside the page's own list. `renderedIds` is that list as the sidebar shows it.
 * Answers null when nothing changes (the slot just above or below the page, or an unknown page).
 */
export function reorderWithinContainer(
  order: PageOrder,
  renderedIds: readonly string[],
  pageId: string,
  folderId: string | null,
  position: number,
): PageOrder | null {
  const index = renderedIds.indexOf(pageId);
  if (index < 0) return null;
  // Taking the page out shifts every later slot up by one.
  const target = Math.min(index < position ? position - 1 : position, renderedIds.length - 1);
  if (target === index) return null;
  const ids = renderedIds.slice();
  ids.splice(index, 1);
  ids.splice(target, 0, pageId);
  return withList(order, folderId, ids);
}

/** A drop into another list: out of the source (every copy at the top level), in at the position. */
export function movePageBetweenContainers(
  order: PageOrder,
  pageId: string,
  sourceFolderId: string | null,
  destination: DropDestination,
): PageOrder {
  const source = listOf(order, sourceFolderId);
  let sourceIds: string[];
  if (sourceFolderId === null) {
    sourceIds = source.filter((id) => id !== pageId);
  } else {
    sourceIds = source.slice();
    const at = sourceIds.indexOf(pageId);
    if (at >= 0) sourceIds.splice(at, 1);
  }
  let next = withList(order, sourceFolderId, sourceIds);
  const destIds = listOf(next, destination.folderId).slice();
  destIds.splice(Math.min(Math.max(destination.position, 0), destIds.length), 0, pageId);
  next = withList(next, destination.folderId, destIds);
  return next;
}

/** The move-to menu's move: out of the source list, appended to the end of the destination. */
export function appendPageToContainer(
  order: PageOrder,
  pageId: string,
  sourceFolderId: string | null,
  destinationFolderId: string | null,
): PageOrder {
  let next = withList(order, sourceFolderId, listOf(order, sourceFolderId).filter((id) => id !== pageId));
  next = withList(next, destinationFolderId, [...listOf(next, destinationFolderId).filter((id) => id !== pageId), pageId]);
  return next;
}
