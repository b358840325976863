// Value tests that let a refresh keep the previous list objects when nothing changed, so an
// unchanged refresh re-renders nothing.
import type { FolderSummary, PageOrder, PageSummary } from "../shared/listModel";

const isBlank = (title: string) => title.trim() === "";

function notNewer(listed: string, previous: string): boolean {
  const a = Date.parse(listed);
  const b = Date.parse(previous);
  if (!Number.isNaN(a) && !Number.isNaN(b)) return a <= b;
  return listed <= previous;
}

/** A listing may give a blank title the metadata hydration fills in later; keep the known one
 * unless the listed page is newer. */
export function mergeListedSummary(previous: PageSummary | undefined, listed: PageSummary): PageSummary {
  if (!previous || !isBlank(listed.title) || isBlank(previous.title)) return listed;
  return notNewer(listed.updatedAt, previous.updatedAt) ? { ...listed, title: previous.title } : listed;
}

export function sameSummary(a: PageSummary, b: PageSummary): boolean {
  return (
    a.id === b.id &&
    a.title === b.title &&
    (a.folderId ?? null) === (b.folderId ?? null) &&
    a.createdAt === b.createdAt &&
    a.updatedAt === b.updatedAt
  );
}

export function samePageSummaryLists(a: readonly PageSummary[], b: readonly PageSummary[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!sameSummary(a[i], b[i])) return false;
  return true;
}

function sameIds(a: readonly string[] | undefined, b: readonly string[] | undefined): boolean {
  const x = a ?? [];
  const y = b ?? [];
  if (x.length !== y.length) return false;
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

export function samePageOrder(a: PageOrder, b: PageOrder): boolean {
  if (!sameIds(a.root, b.root)) return false;
  const keysA = Object.keys(a.folders ?? {}).sort();
  const keysB = Object.keys(b.folders ?? {}).sort();
  if (!sameIds(keysA, keysB)) return false;
  return keysA.every((key) => sameIds(a.folders[key], b.folders[key]));
}

export function sameFolderLists(a: readonly FolderSummary[], b: readonly FolderSummary[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((f, i) => f.id === b[i].id && f.name === b[i].name && f.createdAt === b[i].createdAt && f.updatedAt === b[i].updatedAt);
}

/**
 * The listed summaries merged with the previous ones; unchanged entries keep their previous
 * objects and an unchanged list keeps the previous list object.
 */
export function mergeListedPages(previous: PageSummary[], listed: readonly PageSummary[]): PageSummary[] {
  const byId = new Map<string, PageSummary>();
  for (const page of previous) byId.set(page.id, page);
  const merged = listed.map((entry) => {
    const before = byId.get(entry.id);
    const next = mergeListedSummary(before, entry);
    return before && sameSummary(before, next) ? before : next;
  });
  return samePageSummaryLists(previous, merged) ? previous : merged;
}

/** A metadata event's fields applied to one summary; the same list when nothing differs. */
export function applyPageMetadata(pages: PageSummary[], meta: PageSummary): PageSummary[] {
  return applyPageMetadataBatch(pages, new Map([[meta.id, meta]]));
}

/**
 * Many metadata events applied in one pass over the list (the last event for an id wins, each
 * applied to the first summary with that id): a hydration of thousands of pages costs one walk
 * of the list per batch instead of one per event. The same list when nothing differs.
 */
export function applyPageMetadataBatch(pages: PageSummary[], metas: ReadonlyMap<string, PageSummary>): PageSummary[] {
  if (metas.size === 0) return pages;
  let copy: PageSummary[] | null = null;
  const applied = new Set<string>();
  for (let index = 0; index < pages.length && applied.size < metas.size; index++) {
    const before = pages[index];
    const meta = metas.get(before.id);
    if (!meta || applied.has(before.id)) continue;
    applied.add(before.id);
    const next = { ...before, title: meta.title, folderId: meta.folderId ?? null, createdAt: meta.createdAt, updatedAt: meta.updatedAt };
    if (sameSummary(before, next)) continue;
    copy ??= pages.slice();
    copy[index] = next;
  }
  return copy ?? pages;
}

/**
 * The order with each id that names a listed page replaced by that page's own id string: the
 * answer's two copies of every id would otherwise both stay for as long as the lists do.
 */
export function orderSharingPageIds(order: PageOrder, pages: readonly PageSummary[]): PageOrder {
  const ids = new Map<string, string>();
  for (const page of pages) ids.set(page.id, page.id);
  const share = (list: readonly string[]) => list.map((id) => ids.get(id) ?? id);
  const folders: Record<string, string[]> = {};
  for (const [folderId, list] of Object.entries(order.folders ?? {})) folders[folderId] = share(list);
  return { ...order, root: share(order.root ?? []), folders };
}
