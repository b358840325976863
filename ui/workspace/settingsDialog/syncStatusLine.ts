// The line under the sync switch: the first case that applies wins.
import type { IcloudSyncProgress } from "../controller/workspaceState";

export type SyncStatusStyle = "warning" | "pulse" | "synced";
export interface SyncStatusLine {
  text: string;
  style: SyncStatusStyle;
}

export interface SyncStatusInput {
  progress: IcloudSyncProgress | null;
  /** The switching phase has lasted 15 s. */
  switchingLong: boolean;
  statusMessage: string | null;
  syncAvailable: boolean;
  syncEnabled: boolean;
  usingLocalFallback: boolean;
  showLastSyncedStatus: boolean;
  lastSyncedLabel: string;
}

export const SWITCHING_LONG_MS = 15000;
export const SYNC_FOLDER_MISSING = "No sync folder is set up. Choose one below.";
export const SYNC_FALLBACK = "Sync folder temporarily unavailable — notes saved locally.";

export function syncStatusLine(s: SyncStatusInput): SyncStatusLine | null {
  const p = s.progress;
  if (p) {
    if (p.phase === "error") return { text: p.error || "Sync failed.", style: "warning" };
    if (p.phase === "preparing") return { text: "Preparing…", style: "pulse" };
    if (p.phase === "copying") {
      if (p.noteCount > 0) return { text: `Syncing ${p.noteCount} notes…`, style: "pulse" };
      if (p.total > 0) return { text: "Syncing files…", style: "pulse" };
      return { text: "Preparing…", style: "pulse" };
    }
    if (p.phase !== "done")
      return s.switchingLong
        ? { text: "Finalizing sync in background — you can keep using Velmor.", style: "pulse" }
        : { text: "Finishing up…", style: "pulse" };
  }
  if (s.statusMessage) return { text: s.statusMessage, style: "pulse" };
  if (!s.syncAvailable && !s.syncEnabled) return { text: SYNC_FOLDER_MISSING, style: "warning" };
  if (s.syncEnabled && s.usingLocalFallback) return { text: SYNC_FALLBACK, style: "warning" };
  if (s.showLastSyncedStatus) return { text: `Last synced: ${s.lastSyncedLabel}`, style: "synced" };
  return null;
}
