// When the save indicator beside the editor shows, and in which mode. Ordinary autosaves stay
// silent; manual saves and errors show. A transient editor error stays its whole time, through
// edits and the page change that follows it (an image given up as its page was left is told on
// the page opened next).
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import { TRANSIENT_EDITOR_ERROR_MS } from "../settings/constants";
import type { PageFile, PageSource, SaveStatus } from "./types";

export type SaveIndicatorMode = "saved" | "saving" | "error";

export const IMAGE_ACTION_ERROR_EVENT = "velmor:image-action-error";

export function useSaveIndicator({
  currentPage,
  currentPageSource,
  saveStatus,
  setSaveError,
  markVaultReconnect,
}: {
  currentPage: PageFile | null;
  currentPageSource: PageSource | null;
  saveStatus: SaveStatus;
  setSaveError: (message: string | null) => void;
  markVaultReconnect: (error: BackendError) => void;
}) {
  const [saveIndicatorMode, setSaveIndicatorMode] = useState<SaveIndicatorMode>("saved");
  const [isSaveIndicatorVisible, setIsSaveIndicatorVisible] = useState(false);
  const saveIndicatorModeRef = useRef<SaveIndicatorMode>("saved");
  const saveIndicatorVisibleRef = useRef(false);
  const manualSaveIndicatorShownAtRef = useRef<number | null>(null);
  const hideTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const transientRef = useRef<{ text: string; until: number } | null>(null);

  const cancelHide = useCallback(() => {
    if (hideTimerRef.current !== null) clearTimeout(hideTimerRef.current);
    hideTimerRef.current = null;
  }, []);

  const setVisible = useCallback((visible: boolean) => {
    saveIndicatorVisibleRef.current = visible;
    setIsSaveIndicatorVisible(visible);
  }, []);

  const showSaveIndicator = useCallback(
    (mode: SaveIndicatorMode) => {
      cancelHide();
      saveIndicatorModeRef.current = mode;
      setSaveIndicatorMode(mode);
      setVisible(true);
    },
    [cancelHide, setVisible],
  );

  const hideSaveIndicator = useCallback(() => {
    cancelHide();
    manualSaveIndicatorShownAtRef.current = null;
    setVisible(false);
  }, [cancelHide, setVisible]);

  const scheduleHideSaveIndicator = useCallback(
    (ms: number) => {
      cancelHide();
      hideTimerRef.current = setTimeout(() => {
        hideTimerRef.current = null;
        manualSaveIndicatorShownAtRef.current = null;
        setVisible(false);
      }, Math.max(0, ms));
    },
    [cancelHide, setVisible],
  );

  const showTransientEditorError = useCallback(
    (message: string) => {
      const text = message.trim();
      if (!text) return;
      transientRef.current = { text, until: Date.now() + TRANSIENT_EDITOR_ERROR_MS };
      setSaveError(text);
      showSaveIndicator("error");
      scheduleHideSaveIndicator(TRANSIENT_EDITOR_ERROR_MS);
    },
    [setSaveError, showSaveIndicator, scheduleHideSaveIndicator],
  );

  const reportImageActionError = useCallback(
    (error: unknown, fallback: string) => {
      const normalized = normalizeBackendError(error);
      markVaultReconnect(normalized);
      showTransientEditorError(normalized.message.trim() ? normalized.message : fallback);
    },
    [markVaultReconnect, showTransientEditorError],
  );

  const shownPageIdRef = useRef<string | null>(null);
  useEffect(() => {
    const transient = transientRef.current;
    const left = transient ? transient.until - Date.now() : 0;
    const pageChanged = shownPageIdRef.current !== (currentPage?.id ?? null);
    shownPageIdRef.current = currentPage?.id ?? null;
    if (!currentPage || currentPageSource === "trash") hideSaveIndicator();
    else if (saveStatus === "error") showSaveIndicator("error");
    else if (transient && left > 0) {
      // It stays for its whole time: an edit, a write or opening the page (which cleared the
      // message) does not take it away early.
      if (pageChanged || !saveIndicatorVisibleRef.current || saveIndicatorModeRef.current !== "error") {
        setSaveError(transient.text);
        showSaveIndicator("error");
        scheduleHideSaveIndicator(left);
      }
    } else if (saveIndicatorVisibleRef.current && saveIndicatorModeRef.current === "error") hideSaveIndicator();
  }, [currentPage, currentPageSource, saveStatus, hideSaveIndicator, showSaveIndicator, setSaveError, scheduleHideSaveIndicator]);

  useEffect(() => {
    const onImageError = (event: Event) => {
      const detail = (event as CustomEvent<{ message?: unknown } | null>).detail;
      showTransientEditorError(typeof detail?.message === "string" ? detail.message : "Image action failed.");
    };
    window.addEventListener(IMAGE_ACTION_ERROR_EVENT, onImageError);
    return () => {
      window.removeEventListener(IMAGE_ACTION_ERROR_EVENT, onImageError);
      cancelHide();
    };
  }, [showTransientEditorError, cancelHide]);

  return useMemo(
    () => ({
      saveIndicatorMode,
      isSaveIndicatorVisible,
      saveIndicatorModeRef,
      saveIndicatorVisibleRef,
      manualSaveIndicatorShownAtRef,
      setSaveIndicatorMode,
      setIsSaveIndicatorVisible,
      showSaveIndicator,
      hideSaveIndicator,
      scheduleHideSaveIndicator,
      showTransientEditorError,
      reportImageActionError,
    }),
    [
      saveIndicatorMode,
      isSaveIndicatorVisible,
      showSaveIndicator,
      hideSaveIndicator,
      scheduleHideSaveIndicator,
      showTransientEditorError,
      reportImageActionError,
    ],
  );
}

export type SaveIndicatorControls = ReturnType<typeof useSaveIndicator>;
