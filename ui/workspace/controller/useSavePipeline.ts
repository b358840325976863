// The main window's save pipeline: the shared save loop, wired to the workspace state.
import { useEffect, useState } from "react";
import { emit } from "../../shell/events";
import { invoke } from "../../shell/invoke";
import { currentWindowLabel } from "../../shell/window";
import type { BackendError } from "../settings/backendError";
import { DEFAULT_TITLE, MANUAL_SAVE_INDICATOR_MIN_MS, MANUAL_SAVE_INDICATOR_MS } from "../settings/constants";
import { patchSummaryById } from "../shared/documents";
import { createSaveCore, type SaveCore } from "./saveCore";
import type { SaveIndicatorControls } from "./useSaveIndicator";
import type { PageSavedPayload, WritePageResponse } from "./types";
import type { WorkspaceState } from "./workspaceState";

export interface SearchResultSummary {
  id: string;
  title: string;
  updatedAt: string;
}

export type SearchResultsUpdater = (update: <T extends SearchResultSummary>(results: T[]) => T[]) => void;

export function recordRecentLocalWrite(ws: WorkspaceState, pageId: string): void {
  if (ws.icloudSyncEnabledRef.current) ws.recentLocalWriteAtRef.current.set(`${pageId}.json`, Date.now());
}

export function useSavePipeline(
  ws: WorkspaceState,
  indicator: SaveIndicatorControls,
  markVaultReconnect: (error: BackendError) => void,
  updateSearchResults: SearchResultsUpdater,
): SaveCore {
  // The loop lives as long as the window; the callbacks it calls are read fresh.
  const [indicatorRef] = useState(() => ({ current: indicator }));
  const [markVaultReconnectRef] = useState(() => ({ current: markVaultReconnect }));
  const [updateSearchResultsRef] = useState(() => ({ current: updateSearchResults }));
  indicatorRef.current = indicator;
  markVaultReconnectRef.current = markVaultReconnect;
  updateSearchResultsRef.current = updateSearchResults;

  const [core] = useState<SaveCore>(() =>
    createSaveCore({
      snapshot: () => ({
        page: ws.currentPageRef.current,
        writable: ws.currentPageSourceRef.current === "active" && ws.unsupportedContentTypesRef.current.length === 0,
        dirty: ws.isDirtyRef.current,
        etag: ws.etagRef.current,
      }),
      write: (page, expectedEtag) => invoke<WritePageResponse>("write_page", { req: { page, expectedEtag } }),
      beforeFlush: () => ws.pageEditorRef.current?.settleImageImports() ?? Promise.resolve(true),
      onWriteStart(page, mode) {
        if (mode === "manual") {
          indicatorRef.current.manualSaveIndicatorShownAtRef.current = performance.now();
          indicatorRef.current.showSaveIndicator("saving");
        }
        ws.setSaveStatus("saving");
        ws.setSaveError(null);
        recordRecentLocalWrite(ws, page.id);
      },
      onWriteSuccess({ page, sent, answer, changedDuringWrite, mode }) {
        const open = ws.currentPageRef.current;
        if (open && open.id === page.id) {
          const updated = { ...open, updatedAt: answer.updatedAt };
          ws.currentPageRef.current = updated;
          ws.setCurrentPage((prev) => (prev && prev.id === page.id ? { ...prev, updatedAt: answer.updatedAt } : prev));
        }
        ws.etagRef.current = answer.etag;
        ws.setEtag(answer.etag);
        if (!changedDuringWrite) {
          ws.isDirtyRef.current = false;
          ws.setIsDirty(false);
        }
        ws.setSaveStatus("saved");
        ws.setSaveError(null);
        ws.setSaveConflict(null);
        const payload: PageSavedPayload = { pageId: page.id, etag: answer.etag, sourceWindowLabel: currentWindowLabel() };
        void emit("page-saved", payload).catch(() => undefined);

        const ind = indicatorRef.current;
        if (mode === "manual") {
          const startedAt = ind.manualSaveIndicatorShownAtRef.current ?? performance.now();
          const remaining = MANUAL_SAVE_INDICATOR_MS - (performance.now() - startedAt);
          ind.saveIndicatorModeRef.current = "saved";
          ind.setSaveIndicatorMode("saved");
          if (!ind.saveIndicatorVisibleRef.current) {
            ind.saveIndicatorVisibleRef.current = true;
            ind.setIsSaveIndicatorVisible(true);
          }
          ind.scheduleHideSaveIndicator(Math.max(MANUAL_SAVE_INDICATOR_MIN_MS, remaining));
        } else if (ind.saveIndicatorModeRef.current === "error" && ind.saveIndicatorVisibleRef.current) {
          ind.hideSaveIndicator();
        }

        const fields = { title: sent.title, updatedAt: answer.updatedAt };
        ws.setPages((prev) => patchSummaryById(prev, page.id, fields));
        updateSearchResultsRef.current((results) => (results.length ? patchSummaryById(results, page.id, fields as never) : results));
      },
      onWriteFailure(error, page) {
        markVaultReconnectRef.current(error);
        const conflict = error.code === "Conflict";
        if (conflict) {
          const details = error.details as { currentEtag?: unknown } | null | undefined;
          ws.setSaveConflict({
            pageId: page.id,
            pageTitle: page.title || DEFAULT_TITLE,
            folderId: page.folderId ?? null,
            currentEtag: typeof details?.currentEtag === "string" ? details.currentEtag : null,
            message: error.message,
            draftPage: page,
          });
        }
        ws.setSaveStatus("error");
        ws.setSaveError(conflict ? "Save conflict detected." : error.message);
        indicatorRef.current.showSaveIndicator("error");
      },
    }),
  );

  useEffect(() => () => core.dispose(), [core]);
  return core;
}
