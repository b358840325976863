// The main window's side of sync through the sync folder: the status it shows, turning sync
// on and off with a watchdog and a poll, the change events of the synced vault (list reloads,
// the open page reloaded or flagged), and the conflicts and remote updates the banners offer.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { listen } from "../../shell/events";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import { consumeOwnWriteMatch, hasOwnWrite, isOlderThanOwnWrite } from "../controller/ownWriteCache";
import { sanitizePageForWrite } from "../controller/sanitizePage";
import type { ReadPageResponse } from "../controller/types";
import type { ApplyOptions } from "../controller/usePageSession";
import type { RefreshAllOptions } from "../controller/useVaultLoader";
import type { IcloudSyncProgress, WorkspaceState } from "../controller/workspaceState";
import { inPlatformWords } from "./platformWords";
import { createRefreshQueue, type RefreshQueue } from "./refreshQueue";
import {
  appliedStatus,
  fileNameOf,
  isOwnRecentWrite,
  isSyncWatchdogMessage,
  openPageChangeAction,
  pageIdFromVaultPath,
  SYNC_CONFLICT_MESSAGE,
  SYNC_TAKING_LONGER,
  syncScopeForPath,
  syncStalledMessage,
  type IcloudStatusRecord,
  type SyncScope,
} from "./syncRules";
import * as T from "./syncTimings";

export interface IcloudSyncDeps {
  ws: WorkspaceState;
  saveNow: (clearTimer: boolean) => Promise<unknown>;
  refreshActiveLists: () => Promise<void>;
  refreshTrashLists: () => Promise<void>;
  refreshAllLists: (options?: RefreshAllOptions) => Promise<void>;
  markTrashListsStale: () => void;
  vaultGenerationRef: { current: number };
  clearActivePageSelection: () => void;
  markVaultReconnect: (error: BackendError) => void;
  loadActivePageById: (id: string, options?: ApplyOptions) => Promise<void>;
}

interface SyncUpdateEvent {
  eventType?: unknown;
  path?: unknown;
  mtime?: unknown;
}

interface OperationStatus {
  busy?: unknown;
  phase?: unknown;
  lastUpdatedUnixMs?: unknown;
}

const errorProgress = (error: string): IcloudSyncProgress => ({ phase: "error", current: 0, total: 0, noteCount: 0, error });

function messageOf(reason: unknown): string {
  return inPlatformWords(normalizeBackendError(reason).message);
}

export function useIcloudSync(deps: IcloudSyncDeps) {
  const latest = useRef(deps);
  latest.current = deps;
  const { ws } = deps;

  const inFlightRef = useRef(false);
  const switchPageIdRef = useRef<string | null>(null);
  const watchdogRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pollTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pollingRef = useRef(false);
  const ignoreUntilRef = useRef(0);
  const previousAvailableRef = useRef<boolean | null>(null);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const progressRef = useRef<IcloudSyncProgress | null>(null);
  progressRef.current = ws.icloudSyncProgress;
  const manualCheckingRef = useRef(false);
  const resolvingConflictRef = useRef(false);
  const applyingRemoteRef = useRef(false);
  const aliveRef = useRef(true);

  const restart = useCallback((name: string, ms: number, body: () => void) => {
    const map = timers.current;
    const old = map.get(name);
    if (old !== undefined) clearTimeout(old);
    map.set(
      name,
      setTimeout(() => {
        map.delete(name);
        if (aliveRef.current) body();
      }, ms),
    );
  }, []);

  const applyStatus = useCallback((record: IcloudStatusRecord) => {
    const w = latest.current.ws;
    let applied: ReturnType<typeof appliedStatus> | null = null;
    w.setCloudSyncState((previous) => (applied = appliedStatus(record, previous)).cloudSyncState);
    applied ??= appliedStatus(record, "idle");
    const { enabled, available, usingLocalFallback, message } = applied as ReturnType<typeof appliedStatus>;
    w.icloudSyncEnabledRef.current = enabled;
    w.icloudSyncAvailableRef.current = available;
    w.setIcloudSyncEnabled(enabled);
    w.setIcloudSyncAvailable(available);
    w.setIcloudUsingLocalFallback(usingLocalFallback);
    w.setIcloudStatusMessage(message);
    return available;
  }, []);

  const refreshStatus = useCallback(async () => {
    try {
      applyStatus(await invoke<IcloudStatusRecord>("get_icloud_sync_status"));
    } catch (reason) {
      latest.current.ws.setIcloudStatusMessage(messageOf(reason));
    }
  }, [applyStatus]);

  // Coalesced list reloads.
  const queueRef = useRef<RefreshQueue | null>(null);
  if (queueRef.current === null) {
    queueRef.current = createRefreshQueue(async (scope: SyncScope) => {
      const d = latest.current;
      if (scope === "active") await d.refreshActiveLists();
      else if (scope === "trash") {
        if (d.ws.trashExpanded) await d.refreshTrashLists();
        else d.markTrashListsStale();
      } else await d.refreshAllLists();
    }, T.LIST_RELOAD_DELAY_MS);
  }
  const requestReload = useCallback((scope: SyncScope) => queueRef.current!.request(scope), []);

  const showToastSoon = useCallback(() => {
    restart("toast", T.TOAST_DELAY_MS, () => {
      latest.current.ws.setShowIncomingSyncToast(true);
      restart("toast-hide", T.TOAST_VISIBLE_MS, () => latest.current.ws.setShowIncomingSyncToast(false));
    });
  }, [restart]);

  const clearWatchdog = useCallback(() => {
    if (watchdogRef.current !== null) clearTimeout(watchdogRef.current);
    watchdogRef.current = null;
  }, []);
  const stopPolling = useCallback(() => {
    pollingRef.current = false;
    if (pollTimerRef.current !== null) clearTimeout(pollTimerRef.current);
    pollTimerRef.current = null;
  }, []);

  const afterSwitch = useCallback(
    (how: "done" | "polled") => {
      const d = latest.current;
      const w = d.ws;
      const pageId = switchPageIdRef.current;
      switchPageIdRef.current = null;
      d.vaultGenerationRef.current += 1;
      d.clearActivePageSelection();
      w.setSyncModifiedNotes(new Set());
      w.setRemoteUpdatePending(null);
      w.setShowIncomingSyncToast(false);
      void refreshStatus();
      void d.refreshAllLists(
        pageId
          ? {
              previousActivePageId: pageId,
              onPreviousActivePageStillExists: (id) => latest.current.loadActivePageById(id).catch(() => undefined),
            }
          : undefined,
      );
      if (how === "done") {
        w.setLastSyncedAt(new Date());
        w.setLastSyncedNowTick(Date.now());
      } else {
        w.setIcloudSyncProgress((p) => (p && p.phase === "error" && isSyncWatchdogMessage(p.error) ? null : p));
      }
    },
    [refreshStatus],
  );

  const poll = useCallback(() => {
    const step = async () => {
      if (!pollingRef.current || !aliveRef.current) return;
      let status: OperationStatus;
      try {
        status = await invoke<OperationStatus>("get_icloud_sync_operation_status");
      } catch {
        if (pollingRef.current) pollTimerRef.current = setTimeout(step, T.SWITCH_POLL_MS);
        return;
      }
      if (!pollingRef.current || !aliveRef.current) return;
      if (status.busy === true) {
        const last = status.lastUpdatedUnixMs;
        if (typeof last === "number" && Number.isFinite(last) && Date.now() - last >= T.SWITCH_STALLED_MS)
          latest.current.ws.setIcloudSyncProgress(errorProgress(syncStalledMessage(Date.now() - last, status.phase)));
        pollTimerRef.current = setTimeout(step, T.SWITCH_POLL_MS);
        return;
      }
      inFlightRef.current = false;
      clearWatchdog();
      stopPolling();
      afterSwitch("polled");
    };
    if (pollingRef.current) return;
    pollingRef.current = true;
    void step();
  }, [afterSwitch, clearWatchdog, stopPolling]);

  const handleToggleIcloudSync = useCallback(
    async (enable: boolean) => {
      if (inFlightRef.current) return;
      const d = latest.current;
      const w = d.ws;
      w.icloudSyncEnabledRef.current = enable;
      w.setIcloudSyncEnabled(enable);
      const open = w.currentPageRef.current;
      switchPageIdRef.current = open && w.currentPageSourceRef.current === "active" ? open.id : null;
      inFlightRef.current = true;
      w.setIcloudSyncProgress({ phase: "preparing", current: 0, total: 0, noteCount: 0, error: null });
      w.setIcloudStatusMessage(null);
      try {
        await d.saveNow(true);
      } catch (reason) {
        console.error(`[icloud] forced save before sync toggle failed: ${normalizeBackendError(reason).message}`);
      }
      clearWatchdog();
      watchdogRef.current = setTimeout(() => {
        watchdogRef.current = null;
        if (!inFlightRef.current || !aliveRef.current) return;
        latest.current.ws.setIcloudSyncProgress(errorProgress(SYNC_TAKING_LONGER));
        poll();
      }, T.SWITCH_WATCHDOG_MS);
      try {
        await invoke(enable ? "enable_icloud_sync" : "disable_icloud_sync");
        if (enable) ignoreUntilRef.current = Date.now() + T.IGNORE_AFTER_ENABLE_MS;
      } catch (reason) {
        const error = normalizeBackendError(reason);
        const text = inPlatformWords(error.message);
        if (error.code === "SyncInProgress") {
          w.setIcloudSyncProgress(errorProgress(text));
          poll();
        } else {
          inFlightRef.current = false;
          switchPageIdRef.current = null;
          w.icloudSyncEnabledRef.current = !enable;
          w.setIcloudSyncEnabled(!enable);
          clearWatchdog();
          w.setIcloudSyncProgress(errorProgress(text));
          stopPolling();
        }
        void refreshStatus();
      }
    },
    [clearWatchdog, poll, refreshStatus, stopPolling],
  );

  const handleProgress = useCallback(
    (progress: IcloudSyncProgress) => {
      const w = latest.current.ws;
      const record: IcloudSyncProgress = {
        phase: String(progress?.phase ?? ""),
        current: Number(progress?.current ?? 0),
        total: Number(progress?.total ?? 0),
        noteCount: Number(progress?.noteCount ?? 0),
        error: typeof progress?.error === "string" ? inPlatformWords(progress.error) : null,
      };
      w.setIcloudSyncProgress(record);
      if (record.phase === "done") {
        const switching = inFlightRef.current;
        inFlightRef.current = false;
        clearWatchdog();
        stopPolling();
        // Every start ends its vault choice with "done" before the vault is open; the loader
        // reads the lists then, so reading them here too would list the whole vault twice.
        if (switching || w.vaultRootRef.current !== null) afterSwitch("done");
        restart("done-clear", T.DONE_PROGRESS_CLEAR_MS, () =>
          latest.current.ws.setIcloudSyncProgress((p) => (p && p.phase === "done" ? null : p)),
        );
      } else if (record.phase === "error") {
        inFlightRef.current = false;
        switchPageIdRef.current = null;
        clearWatchdog();
        stopPolling();
      }
    },
    [afterSwitch, clearWatchdog, restart, stopPolling],
  );

  const handleSyncUpdate = useCallback(
    async (payload: SyncUpdateEvent) => {
      const now = Date.now();
      if (now < ignoreUntilRef.current) return;
      const d = latest.current;
      const w = d.ws;
      const eventType = payload?.eventType;
      const path = typeof payload?.path === "string" ? payload.path : "";
      const scope = syncScopeForPath(path);
      const own = isOwnRecentWrite(w.recentLocalWriteAtRef.current, fileNameOf(path), now, T.OWN_CHANGE_WINDOW_MS);
      if (w.icloudSyncEnabledRef.current && w.icloudSyncAvailableRef.current) {
        w.setCloudSyncState("syncing");
        restart("syncing", T.SYNCING_STATE_MS, () => latest.current.ws.setCloudSyncState((s) => (s === "syncing" ? "idle" : s)));
      }
      w.setLastSyncedAt(new Date(now));
      w.setLastSyncedNowTick(now);
      if (own) return;
      const pageId = pageIdFromVaultPath(path);
      if (!pageId) {
        void requestReload(scope);
        return;
      }
      await requestReload(scope);
      if (!aliveRef.current) return;
      const open = w.currentPageRef.current;
      const isOpen = open !== null && open.id === pageId && w.currentPageSourceRef.current === "active";
      if (hasOwnWrite(pageId)) {
        try {
          const answer = await invoke<ReadPageResponse>("read_page", { id: pageId });
          if (consumeOwnWriteMatch(pageId, JSON.stringify(answer.page)) || isOlderThanOwnWrite(pageId, answer.page)) return;
        } catch {
          // An unreadable page is not this window's echo; carry on as a remote change.
        }
      }
      if (eventType === "deleted") {
        if (isOpen) latest.current.clearActivePageSelection();
        else showToastSoon();
        return;
      }
      if (!isOpen) {
        if (!w.icloudSyncAvailableRef.current) return;
        showToastSoon();
        w.setSyncModifiedNotes((notes) => (notes.has(pageId) ? notes : new Set(notes).add(pageId)));
        return;
      }
      let action: ReturnType<typeof openPageChangeAction> | null = null;
      w.setRemoteUpdatePending((existing) => {
        action = openPageChangeAction(w.isDirtyRef.current, pageId, payload?.mtime, now, existing);
        return action.kind === "pending" ? action.pending : existing;
      });
      action ??= openPageChangeAction(w.isDirtyRef.current, pageId, payload?.mtime, now, null);
      if ((action as ReturnType<typeof openPageChangeAction>).kind === "reload")
        await latest.current
          .loadActivePageById(pageId, { reason: "remote-refresh", expectedActivePageId: pageId })
          .catch(() => undefined);
    },
    [requestReload, restart, showToastSoon],
  );

  const handleConflict = useCallback(
    (payload: { noteId?: unknown; conflictPath?: unknown }) => {
      const w = latest.current.ws;
      if (typeof payload?.noteId === "string" && typeof payload?.conflictPath === "string")
        w.setIcloudConflict({ noteId: payload.noteId, conflictPath: payload.conflictPath });
      w.setIcloudStatusMessage(SYNC_CONFLICT_MESSAGE);
      void requestReload("all");
    },
    [requestReload],
  );

  const handleStatusChanged = useCallback(
    (record: IcloudStatusRecord) => {
      const available = applyStatus(record);
      const previous = previousAvailableRef.current;
      previousAvailableRef.current = available;
      if (previous === true && !available) latest.current.ws.setSyncModifiedNotes(new Set());
      if (previous === false && available) {
        restart("reconnect", T.RECONNECT_STABLE_MS, () => {
          if (!latest.current.ws.icloudSyncAvailableRef.current) return;
          console.info("[icloud-sync] iCloud reconnected (stable) — refreshing");
          void requestReload("all");
        });
      }
    },
    [applyStatus, requestReload, restart],
  );

  // The start-up's warning arrives with the first root; the status refresh below would clear it
  // from the sync area, so it is kept to be shown on its own.
  const [startupWarning, setStartupWarning] = useState<string | null>(null);
  const startupSeenRef = useRef(false);
  const vaultRoot = ws.vaultRoot;
  const statusMessage = ws.icloudStatusMessage;
  useEffect(() => {
    if (vaultRoot === null || startupSeenRef.current) return;
    startupSeenRef.current = true;
    if (statusMessage) setStartupWarning(inPlatformWords(statusMessage));
    // Only the render that brought the first root matters.
  }, [vaultRoot]);
  const dismissStartupWarning = useCallback(() => setStartupWarning(null), []);

  // The status whenever a vault is open.
  useEffect(() => {
    if (vaultRoot !== null && hasNativeBridge()) void refreshStatus();
  }, [vaultRoot, refreshStatus]);

  // Listeners, only inside the desktop shell.
  useEffect(() => {
    aliveRef.current = true;
    if (!hasNativeBridge()) return;
    const releases: Array<() => void> = [];
    let alive = true;
    const on = <P,>(event: string, handler: (payload: P) => void) =>
      listen<P>(event, (e) => alive && handler(e.payload)).then(
        (stop) => (alive ? releases.push(stop) : stop()),
        () => undefined,
      );
    void on<SyncUpdateEvent>("icloud-sync-update", (p) => void handleSyncUpdate(p));
    void on<IcloudSyncProgress>("icloud-sync-progress", handleProgress);
    void on<{ noteId?: unknown; conflictPath?: unknown }>("icloud-conflict-detected", handleConflict);
    void on<IcloudStatusRecord>("icloud-status-changed", handleStatusChanged);
    const onFocus = () => restart("focus-scan", T.FOCUS_CONFLICT_SCAN_MS, () => void invoke("scan_icloud_conflicts").catch(() => undefined));
    window.addEventListener("focus", onFocus);
    return () => {
      alive = false;
      window.removeEventListener("focus", onFocus);
      for (const stop of releases) stop();
    };
  }, [handleSyncUpdate, handleProgress, handleConflict, handleStatusChanged, restart]);

  // Everything is released with the controller.
  useEffect(
    () => () => {
      aliveRef.current = false;
      for (const timer of timers.current.values()) clearTimeout(timer);
      timers.current.clear();
      clearWatchdog();
      stopPolling();
      queueRef.current?.dispose();
    },
    [clearWatchdog, stopPolling],
  );

  const handleManualIcloudRefresh = useCallback(async () => {
    const w = latest.current.ws;
    if (!w.icloudSyncEnabledRef.current || manualCheckingRef.current) return;
    manualCheckingRef.current = true;
    w.setIsCloudManualChecking(true);
    w.setIsCloudRefreshSpinning(true);
    try {
      await invoke("scan_icloud_conflicts");
      await latest.current.refreshAllLists();
      await refreshStatus();
    } catch (reason) {
      w.setIcloudStatusMessage(messageOf(reason));
    }
    restart("spin-stop", T.MANUAL_SPIN_STOP_MS, () => latest.current.ws.setIsCloudRefreshSpinning(false));
    restart("manual-end", T.MANUAL_CHECK_END_MS, () => {
      manualCheckingRef.current = false;
      latest.current.ws.setIsCloudManualChecking(false);
    });
  }, [refreshStatus, restart]);

  const resolveConflict = useCallback(async (keepOtherVersion: boolean) => {
    const d = latest.current;
    const conflict = d.ws.icloudConflict;
    if (!conflict || resolvingConflictRef.current) return;
    resolvingConflictRef.current = true;
    d.ws.setIsResolvingIcloudConflict(true);
    try {
      await invoke("resolve_icloud_conflict", { noteId: conflict.noteId, conflictPath: conflict.conflictPath, keepOtherVersion });
      d.ws.setIcloudConflict((c) => (c && c.conflictPath === conflict.conflictPath ? null : c));
      await latest.current.refreshActiveLists();
      const open = latest.current.ws.currentPageRef.current;
      if (keepOtherVersion && open && open.id === conflict.noteId) await latest.current.loadActivePageById(conflict.noteId);
    } catch (reason) {
      latest.current.ws.setIcloudStatusMessage(messageOf(reason));
    } finally {
      resolvingConflictRef.current = false;
      latest.current.ws.setIsResolvingIcloudConflict(false);
    }
  }, []);

  const handleLoadRemoteUpdateForActiveNote = useCallback(async () => {
    const d = latest.current;
    const w = d.ws;
    const pending = w.remoteUpdatePending;
    const open = w.currentPageRef.current;
    if (!pending || applyingRemoteRef.current || !open || w.currentPageSourceRef.current !== "active" || open.id !== pending.noteId) return;
    applyingRemoteRef.current = true;
    w.setIsApplyingRemoteUpdate(true);
    try {
      await invoke("snapshot_page_version", { page: sanitizePageForWrite(open) });
      await d.loadActivePageById(open.id, { reason: "remote-refresh", expectedActivePageId: open.id });
      w.setRemoteUpdatePending((p) => (p && p.noteId === pending.noteId ? null : p));
    } catch (reason) {
      const error = normalizeBackendError(reason);
      d.markVaultReconnect(error);
      w.setSaveStatus("error");
      w.setSaveError(error.message);
    } finally {
      applyingRemoteRef.current = false;
      w.setIsApplyingRemoteUpdate(false);
    }
  }, []);

  const handleKeepEditingAfterRemoteUpdate = useCallback(() => {
    const w = latest.current.ws;
    w.setRemoteUpdatePending(null);
    const open = w.currentPageRef.current;
    if (!open) return;
    void invoke<ReadPageResponse>("read_page", { id: open.id })
      .then((answer) => invoke("snapshot_page_version", { page: answer.page }))
      .catch((error) => console.error("Failed to snapshot remote version before keep-editing:", error));
  }, []);

  return useMemo(
    () => ({
      handleToggleIcloudSync,
      handleManualIcloudRefresh,
      handleKeepCurrentIcloudVersion: () => void resolveConflict(false),
      handleKeepOtherIcloudVersion: () => void resolveConflict(true),
      handleLoadRemoteUpdateForActiveNote,
      handleKeepEditingAfterRemoteUpdate,
      refreshStatus,
      startupWarning,
      dismissStartupWarning,
    }),
    [startupWarning, dismissStartupWarning, handleToggleIcloudSync, handleManualIcloudRefresh, resolveConflict, handleLoadRemoteUpdateForActiveNote,
      handleKeepEditingAfterRemoteUpdate, refreshStatus],
  );
}

export type IcloudSync = ReturnType<typeof useIcloudSync>;
