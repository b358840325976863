// The sync hook's pure rules: which lists a changed path touches, which change events are the
// window's own, what a change to the open page does, and the switch's watchdog texts.

export type SyncScope = "active" | "trash" | "all";

const UUID = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
const PAGE_FILE = new RegExp(`(?:^|/)velmor_pages/(${UUID})\\.json$`);
const PAGE_ORDER = /\/\.app\/page-order[^/]*\.json$/;
const TRASH_FILE = new RegExp(`/\\.app/(?:trash|trash_folders)/${UUID}\\.json$`);
const TRASH_ORDER = /\/\.app\/trash-order[^/]*\.json$/;

function normalizedPath(path: string): string {
  return path.replace(/\\/g, "/").toLowerCase();
}

/** The page id of a page file's path ("…/velmor_pages/<uuid>.json"), or null. */
export function pageIdFromVaultPath(path: string): string | null {
  const match = PAGE_FILE.exec(normalizedPath(path));
  return match ? match[1] : null;
}

export function syncScopeForPath(path: string): SyncScope {
  if (!path) return "all";
  const p = normalizedPath(path);
  const active = PAGE_FILE.test(p) || PAGE_ORDER.test(p);
  const trash = TRASH_FILE.test(p) || TRASH_ORDER.test(p);
  if (active && !trash) return "active";
  if (trash && !active) return "trash";
  return "all";
}

export function mergeRefreshScope(pending: SyncScope | null, next: SyncScope): SyncScope {
  return pending === null || pending === next ? next : "all";
}

/** The last segment after "/" or "\". */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

/** Drops entries older than the window and answers whether `fileName` was written within it. */
export function isOwnRecentWrite(recent: Map<string, number>, fileName: string, now: number, windowMs: number): boolean {
  for (const [name, at] of recent) if (now - at >= windowMs) recent.delete(name);
  if (!fileName) return false;
  const at = recent.get(fileName);
  return at !== undefined && now - at < windowMs;
}

export interface RemoteUpdatePending {
  noteId: string;
  remoteMtime: number;
}

/**
 * What a remote change of the open page does: a clean page reloads; a dirty one is flagged,
 * keeping an existing flag for the same page that is at least as new.
 */
export function openPageChangeAction(
  isDirty: boolean,
  noteId: string,
  eventMtime: unknown,
  now: number,
  existing: RemoteUpdatePending | null,
): { kind: "reload" } | { kind: "pending"; pending: RemoteUpdatePending } {
  if (!isDirty) return { kind: "reload" };
  const remoteMtime = typeof eventMtime === "number" && Number.isFinite(eventMtime) ? eventMtime : now;
  if (existing && existing.noteId === noteId && existing.remoteMtime >= remoteMtime) return { kind: "pending", pending: existing };
  return { kind: "pending", pending: { noteId, remoteMtime } };
}

export const SYNC_TAKING_LONGER = "Sync is taking longer than expected. Still finalizing in background.";

export function syncStalledMessage(sinceMs: number, phase: unknown): string {
  const minutes = Math.max(1, Math.floor(sinceMs / 60000));
  const named = typeof phase === "string" && phase ? phase : "unknown";
  return `Sync appears stalled (no progress for ${minutes} min, phase: ${named}). It may still be finalizing in background.`;
}

export function isSyncWatchdogMessage(text: string | null | undefined): boolean {
  return typeof text === "string" && (text === SYNC_TAKING_LONGER || text.startsWith("Sync appears stalled ("));
}

export interface IcloudStatusRecord {
  enabled?: unknown;
  icloudPath?: unknown;
  available?: unknown;
  usingLocalFallback?: unknown;
}

export type CloudSyncState = "idle" | "syncing" | "offline";

/** The state a status record leaves: sync on but unavailable is offline, with the fall-back warning. */
export function appliedStatus(record: IcloudStatusRecord, previous: CloudSyncState) {
  const enabled = record.enabled === true;
  const available = record.available === true;
  const usingLocalFallback = record.usingLocalFallback === true;
  if (enabled && !available) return { enabled, available, usingLocalFallback, cloudSyncState: "offline" as const, message: SYNC_FOLDER_UNAVAILABLE };
  const cloudSyncState: CloudSyncState = !enabled ? "idle" : previous === "offline" ? "idle" : previous;
  return { enabled, available, usingLocalFallback, cloudSyncState, message: null };
}

export const SYNC_FOLDER_UNAVAILABLE = "Sync folder temporarily unavailable — notes saved locally.";
export const SYNC_CONFLICT_MESSAGE = "This note was edited on another device. Resolve the conflict.";
