import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { DownloadEvent, Update } from "../../shell/updater";
import { readLastUpdateCheckAt, writeLastUpdateCheckAt } from "../settings/localStores";
import {
  AUTO_CHECK_DELAY_MS,
  AUTO_CHECK_INTERVAL_MS,
  CHECK_FAILED_TEXT,
  DOWNLOAD_FAILED_TEXT,
  type UpdateModalState,
} from "./updateTexts";

export interface UseUpdaterInput {
  autoCheckForUpdates: boolean;
  /** The open page's forced save, awaited before the relaunch; false when edits stay unsaved. */
  saveBeforeRestart: () => Promise<unknown>;
}

export interface Updater {
  updateModal: UpdateModalState | null;
  handleCheckForUpdates: () => Promise<void>;
  handleDownloadUpdate: () => Promise<void>;
  handleUpdateModalRetry: () => Promise<void>;
  handleCloseUpdateModal: () => void;
  handleRestartAfterUpdate: () => Promise<void>;
}

// The host's updater and process control, loaded on first use.
const loadUpdater = () => import("../../shell/updater");
const loadProcess = () => import("../../shell/process");

/** The update checks (automatic at launch, at most daily, and from the menu) and the update dialog's state. */
export function useUpdater({ autoCheckForUpdates, saveBeforeRestart }: UseUpdaterInput): Updater {
  const [updateModal, setUpdateModalState] = useState<UpdateModalState | null>(null);
  const modalRef = useRef<UpdateModalState | null>(null);
  const updateRef = useRef<Update | null>(null);
  const pendingRestartRef = useRef<{ version: string } | null>(null);
  const saveRef = useRef(saveBeforeRestart);
  saveRef.current = saveBeforeRestart;
  // Read once: a later change of the setting schedules nothing before the next launch.
  const autoCheckAtMount = useRef(autoCheckForUpdates);

  const setUpdateModal = useCallback((next: UpdateModalState | null | ((s: UpdateModalState | null) => UpdateModalState | null)) => {
    const value = typeof next === "function" ? next(modalRef.current) : next;
    modalRef.current = value;
    setUpdateModalState(value);
  }, []);

  useEffect(() => {
    if (!autoCheckAtMount.current) return;
    if (Date.now() - readLastUpdateCheckAt() < AUTO_CHECK_INTERVAL_MS) return;
    let cancelled = false;
    const timer = window.setTimeout(() => {
      void (async () => {
        try {
          const update = await (await loadUpdater()).check();
          if (cancelled) return;
          writeLastUpdateCheckAt();
          if (!update) return;
          updateRef.current = update;
          setUpdateModal({ phase: "available", version: update.version });
        } catch {
          // Silent, and no time stored: the next launch tries again.
        }
      })();
    }, AUTO_CHECK_DELAY_MS);
    return () => {
      cancelled = true;
      window.clearTimeout(timer);
    };
  }, [setUpdateModal]);

  const handleCheckForUpdates = useCallback(async () => {
    const phase = modalRef.current?.phase;
    if (phase === "checking" || phase === "downloading") return;
    if (pendingRestartRef.current) {
      setUpdateModal({ phase: "ready", version: pendingRestartRef.current.version });
      return;
    }
    setUpdateModal({ phase: "checking" });
    try {
      const update = await (await loadUpdater()).check();
      if (!update) {
        setUpdateModal({ phase: "up-to-date" });
        return;
      }
      updateRef.current = update;
      setUpdateModal({ phase: "available", version: update.version });
    } catch {
      setUpdateModal({ phase: "error", message: CHECK_FAILED_TEXT });
    }
  }, [setUpdateModal]);

  const handleDownloadUpdate = useCallback(async () => {
    const update = updateRef.current;
    if (!update) return;
    const version = update.version;
    setUpdateModal({ phase: "downloading", version, downloadedBytes: 0, totalBytes: null });
    const onEvent = (event: DownloadEvent) => {
      setUpdateModal((current) => {
        if (current?.phase !== "downloading") return current;
        if (event.event === "Started") return { ...current, totalBytes: event.data.contentLength ?? null };
        if (event.event === "Progress") return { ...current, downloadedBytes: current.downloadedBytes + event.data.chunkLength };
        return current;
      });
    };
    try {
      await update.downloadAndInstall(onEvent);
      updateRef.current = null;
      pendingRestartRef.current = { version };
      setUpdateModal({ phase: "ready", version });
    } catch {
      setUpdateModal({ phase: "error", message: DOWNLOAD_FAILED_TEXT });
    }
  }, [setUpdateModal]);

  const handleUpdateModalRetry = useCallback(async () => {
    updateRef.current = null;
    await handleCheckForUpdates();
  }, [handleCheckForUpdates]);

  const handleCloseUpdateModal = useCallback(() => {
    const current = modalRef.current;
    if (current?.phase === "downloading") return;
    if (current?.phase === "available" && updateRef.current) {
      void updateRef.current.close().catch(() => undefined);
      updateRef.current = null;
    }
    setUpdateModal(null);
  }, [setUpdateModal]);

  const handleRestartAfterUpdate = useCallback(async () => {
    const stayReady = () =>
      setUpdateModal((state) => (state?.phase === "ready" ? { ...state, unsaved: true } : state));
    try {
      // Edits that stay unsaved keep the program running and the dialog open, saying so; the
      // relaunch itself waits for every window to write its edits, as quitting does.
      if ((await saveRef.current()) === false) return stayReady();
      const outcome = await (await loadProcess()).relaunch();
      if (outcome?.unsaved) stayReady();
    } catch {
      pendingRestartRef.current = null;
      setUpdateModal(null);
    }
  }, [setUpdateModal]);

  return useMemo(
    () => ({
      updateModal,
      handleCheckForUpdates,
      handleDownloadUpdate,
      handleUpdateModalRetry,
      handleCloseUpdateModal,
      handleRestartAfterUpdate,
    }),
    [updateModal, handleCheckForUpdates, handleDownloadUpdate, handleUpdateModalRetry, handleCloseUpdateModal, handleRestartAfterUpdate],
  );
}
