// The two ways out of a save conflict: take the stored page, or keep the draft as a new page.
import { useCallback, useMemo, useRef } from "react";
import { normalizeDocument } from "../../editor";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import { setDocumentTitleText } from "../shared/documents";
import { nextConflictCopyTitle } from "./conflictTitles";
import { recordOwnWrite } from "./ownWriteCache";
import { sanitizePageForWrite } from "./sanitizePage";
import { recordRecentLocalWrite } from "./useSavePipeline";
import type { PageFile, ReadPageResponse, WritePageResponse } from "./types";
import type { WorkspaceState } from "./workspaceState";

export function useSaveConflictResolution(
  ws: WorkspaceState,
  deps: {
    loadActivePageById: (id: string) => Promise<void>;
    refreshLists: () => Promise<void>;
    markVaultReconnect: (error: BackendError) => void;
  },
) {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const conflictRef = useRef(ws.saveConflict);
  conflictRef.current = ws.saveConflict;
  const pagesRef = useRef(ws.pages);
  pagesRef.current = ws.pages;
  const busyRef = useRef(false);
  const { setIsResolvingSaveConflict, setSaveConflict, setSaveError } = ws;

  const run = useCallback(
    async (work: (conflict: NonNullable<WorkspaceState["saveConflict"]>) => Promise<void>) => {
      const conflict = conflictRef.current;
      if (!conflict || busyRef.current) return;
      busyRef.current = true;
      setIsResolvingSaveConflict(true);
      try {
        await work(conflict);
      } catch (reason) {
        const error = normalizeBackendError(reason);
        depsRef.current.markVaultReconnect(error);
        setSaveError(error.message);
      } finally {
        busyRef.current = false;
        setIsResolvingSaveConflict(false);
      }
    },
    [setIsResolvingSaveConflict, setSaveError],
  );

  const handleSaveConflictReload = useCallback(
    () =>
      run(async (conflict) => {
        await depsRef.current.loadActivePageById(conflict.pageId);
        setSaveConflict(null);
      }),
    [run, setSaveConflict],
  );

  const handleSaveConflictDuplicate = useCallback(
    () =>
      run(async (conflict) => {
        const title = nextConflictCopyTitle(conflict.pageTitle, new Set(pagesRef.current.map((p) => p.title)));
        const created = await invoke<ReadPageResponse>(
          "create_page",
          conflict.folderId === null ? { title } : { title, folderId: conflict.folderId },
        );
        // The draft's title line still names the original; the copy's must carry its own title, or
        // the editor and the list would rename it back on opening.
        const copy: PageFile = { ...created.page, title, content: setDocumentTitleText(conflict.draftPage.content, title) };
        const sent = sanitizePageForWrite(copy);
        recordRecentLocalWrite(ws, copy.id);
        const answer = await invoke<WritePageResponse>("write_page", { req: { page: sent, expectedEtag: created.etag } });
        recordOwnWrite({ ...sent, updatedAt: answer.updatedAt });
        const opened: PageFile = { ...copy, content: normalizeDocument(copy.content), updatedAt: answer.updatedAt };
        ws.currentPageRef.current = opened;
        ws.currentPageSourceRef.current = "active";
        ws.etagRef.current = answer.etag;
        ws.isDirtyRef.current = false;
        ws.setCurrentPage(opened);
        ws.setCurrentPageSource("active");
        ws.setEtag(answer.etag);
        ws.setIsDirty(false);
        ws.setSaveStatus("saved");
        ws.setSaveError(null);
        ws.setSaveConflict(null);
        ws.pendingCreatedPageIdRef.current = opened.id;
        await depsRef.current.refreshLists();
      }),
    // `ws` carries only stable setters and refs here.
    [run],
  );

  return useMemo(() => ({ handleSaveConflictReload, handleSaveConflictDuplicate }), [handleSaveConflictReload, handleSaveConflictDuplicate]);
}
