// The sidebar's sync status text and the whole-window message of a switch during start-up.
import type { CloudSyncState, IcloudSyncProgress } from "../controller/workspaceState";

export function cloudStatusText(s: {
  isVaultHydrating: boolean;
  syncEnabled: boolean;
  isManualChecking: boolean;
  cloudSyncState: CloudSyncState;
}): string {
  if (s.isVaultHydrating) return "Loading notes…";
  if (!s.syncEnabled) return "Sync off";
  if (s.isManualChecking) return "Checking…";
  if (s.cloudSyncState === "syncing") return "Syncing…";
  if (s.cloudSyncState === "offline") return "Offline";
  return "Sync folder";
}

export function startupSyncMessage(isVaultHydrating: boolean, progress: IcloudSyncProgress | null): string {
  if (!isVaultHydrating || !progress) return "";
  if (progress.phase === "preparing") return "Connecting to the sync folder…";
  if (progress.phase === "switching")
    return progress.noteCount > 0 ? `Loading ${progress.noteCount} notes from the sync folder…` : "Loading the sync folder…";
  if (progress.phase === "copying")
    return progress.noteCount > 0 ? `Syncing ${progress.noteCount} notes…` : progress.total > 0 ? "Syncing files…" : "";
  return "";
}
