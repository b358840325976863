// The one page the main window has open: opening (active or from the trash), the editor's
// changes with automatic "Untitled" titles, the page width, and saved versions. Opening never
// writes: the editor's report of the page it was given (`origin: "load"`) is kept, with the
// editor's document rules applied, without marking the page dirty, so a repair (shared or missing
// block ids) is written by whatever saves it next. A page holding node types the editor does not
// know stays read-only and is never written.
import { useCallback, useMemo, useRef, useState } from "react";
import { extractDocumentTitle, normalizeDocument, type ContentChangeInfo, type ReplaceDocumentOptions } from "../../editor";
import { invoke } from "../../shell/invoke";
import type { PageWidth } from "../settings/appSettings";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import { DEFAULT_TITLE, LOADING_PLACEHOLDER_DELAY_MS } from "../settings/constants";
import { nextUntitledTitle, parseUntitledNumber } from "../shared/names";
import { displayableContent, findUnsupportedContentTypes } from "../shared/unsupportedContent";
import type { SaveCore } from "./saveCore";
import type { SearchResultsUpdater } from "./useSavePipeline";
import type { PageFile, ReadPageResponse, WritePageResponse } from "./types";
import type { PageVersionSummary, WorkspaceState } from "./workspaceState";

export interface ApplyOptions {
  reason?: "remote-refresh";
  expectedActivePageId?: string;
}

/** The title a document gives its page: its title text, else the stored title, else "Untitled". */
export function pageTitleOf(content: unknown, storedTitle: string): string {
  return extractDocumentTitle(content as never) || storedTitle || DEFAULT_TITLE;
}

/**
 * A summary list with one title replaced; the same list when the title is already that. The
 * order is kept: it is by modification time, which a title change does not touch, and this runs
 * on every keystroke in the title, so a sort of thousands of rows is skipped.
 */
export function withTitle<T extends { id: string; title: string }>(list: T[], id: string, title: string): T[] {
  const index = list.findIndex((item) => item.id === id);
  if (index < 0 || list[index].title === title) return list;
  const next = list.slice();
  next[index] = { ...list[index], title };
  return next;
}

export function usePageSession(
  ws: WorkspaceState,
  core: SaveCore,
  deps: {
    markVaultReconnect: (error: BackendError) => void;
    updateSearchResults: SearchResultsUpdater;
    rehydrateActiveEditorContent: (pageId: string, content: unknown, options: ReplaceDocumentOptions) => boolean;
    refreshLists: () => Promise<void>;
  },
) {
  const [pendingActivePageLoadId, setPendingActivePageLoadId] = useState<string | null>(null);
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const {
    setCurrentPage, setCurrentPageSource, setEtag, setIsDirty, setSaveStatus, setSaveError, setSaveConflict,
    setPages, setRemoteUpdatePending, setRowMenu, setUnsupportedContentTypes,
  } = ws;
  const { currentPageRef, currentPageSourceRef, etagRef, isDirtyRef, pageSelectionRequestRef, unsupportedContentTypesRef } = ws;

  const patchTitleEverywhere = useCallback(
    (id: string, title: string) => {
      setPages((prev) => withTitle(prev, id, title));
      depsRef.current.updateSearchResults((results) => (results.length ? withTitle(results, id, title) : results));
    },
    [setPages],
  );

  /** Makes `page` the open page (state and refs together), clean and saved. */
  const openPage = useCallback(
    (page: PageFile, source: "active" | "trash", tag: string, unsupported: readonly string[]) => {
      currentPageRef.current = page;
      currentPageSourceRef.current = source;
      etagRef.current = tag;
      isDirtyRef.current = false;
      unsupportedContentTypesRef.current = unsupported;
      setCurrentPage(page);
      setCurrentPageSource(source);
      setEtag(tag);
      setIsDirty(false);
      setUnsupportedContentTypes(unsupported);
      setSaveStatus("saved");
      setSaveError(null);
      setSaveConflict(null);
    },
    [currentPageRef, currentPageSourceRef, etagRef, isDirtyRef, unsupportedContentTypesRef, setCurrentPage,
      setCurrentPageSource, setEtag, setIsDirty, setUnsupportedContentTypes, setSaveStatus, setSaveError, setSaveConflict],
  );

  const applyActivePageResponse = useCallback(
    (answer: ReadPageResponse, options: ApplyOptions = {}) => {
      const open = currentPageRef.current;
      const openIsActive = currentPageSourceRef.current === "active";
      if (options.reason === "remote-refresh" && options.expectedActivePageId) {
        if (!open || open.id !== options.expectedActivePageId || !openIsActive) return;
      }
      const content = normalizeDocument(answer.page.content);
      const title = pageTitleOf(content, answer.page.title);
      const page: PageFile = { ...answer.page, title, content };
      const unsupported = findUnsupportedContentTypes(content);
      if (open && openIsActive && open.id === page.id && JSON.stringify(open.content) !== JSON.stringify(content)) {
        // The editor already shows this page: replace its document in place, silently.
        depsRef.current.rehydrateActiveEditorContent(page.id, unsupported.length ? displayableContent(content) : content, {
          emitUpdate: false,
        });
      }
      openPage(page, "active", answer.etag, unsupported);
      patchTitleEverywhere(page.id, title);
    },
    [currentPageRef, currentPageSourceRef, openPage, patchTitleEverywhere],
  );

  const loadActivePageById = useCallback(
    async (id: string, options: ApplyOptions = {}) => {
      const answer = await invoke<ReadPageResponse>("read_page", { id });
      applyActivePageResponse(answer, options);
    },
    [applyActivePageResponse],
  );

  const failWith = useCallback(
    (error: BackendError) => {
      depsRef.current.markVaultReconnect(error);
      setSaveStatus("error");
      setSaveError(error.message);
    },
    [setSaveStatus, setSaveError],
  );

  /**
   * Saves the open page first; false when it stays unsaved (the switch is then dropped). Images
   * still being stored into it, a write already in flight and the follow-up for edits made during
   * it are waited for: a forced save that only found the loop busy would leave the page dirty and
   * drop the choice unseen, and a clean page may still be receiving an image.
   */
  const saveBeforeSwitch = useCallback(
    async () => (await core.flush()) || !isDirtyRef.current,
    [core, isDirtyRef],
  );

  const selectActive = useCallback(
    async (id: string, suppressNotFound: boolean) => {
      if (currentPageRef.current?.id === id && currentPageSourceRef.current === "active") return;
      const request = ++pageSelectionRequestRef.current;
      const isLatest = () => pageSelectionRequestRef.current === request;
      if (!(await saveBeforeSwitch())) return;
      setRemoteUpdatePending(null);
      if (!isLatest()) return;
      setRowMenu(null);
      const placeholder = setTimeout(() => {
        if (isLatest()) setPendingActivePageLoadId(id);
      }, LOADING_PLACEHOLDER_DELAY_MS);
      try {
        const answer = await invoke<ReadPageResponse>("read_page", { id });
        // Keys typed while the page was read went to the page still shown: written first.
        if (isLatest() && isDirtyRef.current && !(await saveBeforeSwitch())) return;
        if (isLatest()) applyActivePageResponse(answer);
      } catch (reason) {
        if (!isLatest()) return;
        const error = normalizeBackendError(reason);
        if (suppressNotFound && error.code === "NotFound") return;
        failWith(error);
      } finally {
        clearTimeout(placeholder);
        setPendingActivePageLoadId((shown) => (shown === id ? null : shown));
      }
    },
    [currentPageRef, currentPageSourceRef, isDirtyRef, pageSelectionRequestRef, saveBeforeSwitch, setRemoteUpdatePending,
      setRowMenu, applyActivePageResponse, failWith],
  );

  const handleSelectPage = useCallback((id: string) => selectActive(id, false), [selectActive]);
  const handleRestoreStartupPageSelection = useCallback((id: string) => selectActive(id, true), [selectActive]);

  const handleSelectTrashedPage = useCallback(
    async (id: string) => {
      if (currentPageRef.current?.id === id && currentPageSourceRef.current === "trash") return;
      const request = ++pageSelectionRequestRef.current;
      const isLatest = () => pageSelectionRequestRef.current === request;
      if (currentPageSourceRef.current === "active" && !(await saveBeforeSwitch())) return;
      setRemoteUpdatePending(null);
      if (!isLatest()) return;
      setRowMenu(null);
      try {
        const answer = await invoke<ReadPageResponse>("read_trashed_page", { id });
        if (!isLatest()) return;
        const content = normalizeDocument(answer.page.content);
        const page: PageFile = { ...answer.page, title: pageTitleOf(content, answer.page.title), content };
        openPage(page, "trash", answer.etag, findUnsupportedContentTypes(content));
      } catch (reason) {
        if (isLatest()) failWith(normalizeBackendError(reason));
      }
    },
    [currentPageRef, currentPageSourceRef, pageSelectionRequestRef, saveBeforeSwitch, setRemoteUpdatePending, setRowMenu,
      openPage, failWith],
  );

  const pagesRef = useRef(ws.pages);
  pagesRef.current = ws.pages;

  const handleContentChange = useCallback(
    (doc: Record<string, unknown>, info: ContentChangeInfo) => {
      const page = currentPageRef.current;
      if (!page || currentPageSourceRef.current !== "active" || unsupportedContentTypesRef.current.length > 0) return;
      // The page left may still have its editor for a moment after the next one is open: its
      // document must never become the new page's.
      if (info.pageId !== page.id) return;
      const text = extractDocumentTitle(doc as never);
      if (info.origin === "load") {
        // The editor's report of the page it was given: keep its form of the document, write nothing.
        const loaded = { ...page, title: text || page.title, content: doc };
        currentPageRef.current = loaded;
        setCurrentPage(loaded);
        patchTitleEverywhere(page.id, loaded.title);
        return;
      }
      let title = text;
      if (!title) {
        const folderId = page.folderId ?? null;
        const siblings = new Set<string>();
        for (const other of pagesRef.current) {
          if (other.id !== page.id && (other.folderId ?? null) === folderId) siblings.add(other.title.trim() ? other.title : DEFAULT_TITLE);
        }
        const n = parseUntitledNumber(page.title);
        title = n !== null && !siblings.has(page.title) ? page.title : nextUntitledTitle(siblings, n !== null ? n + 1 : 0);
      }
      const edited = { ...page, title, content: doc };
      currentPageRef.current = edited;
      isDirtyRef.current = true;
      setCurrentPage(edited);
      patchTitleEverywhere(page.id, title);
      setIsDirty(true);
      setSaveStatus("saved");
      setSaveError(null);
      core.scheduleAutosave();
    },
    [currentPageRef, currentPageSourceRef, unsupportedContentTypesRef, isDirtyRef, setCurrentPage, patchTitleEverywhere,
      setIsDirty, setSaveStatus, setSaveError, core],
  );

  const defaultPageWidthRef = useRef(ws.settings.defaultPageWidth);
  defaultPageWidthRef.current = ws.settings.defaultPageWidth;

  const handleSetCurrentPageWidth = useCallback(
    (width: PageWidth) => {
      const page = currentPageRef.current;
      if (!page || currentPageSourceRef.current !== "active" || unsupportedContentTypesRef.current.length > 0) return;
      const own = width === defaultPageWidthRef.current ? null : width;
      const current = page.layout?.width ?? null;
      if (current === own) return;
      const { width: _old, ...restLayout } = page.layout ?? {};
      const next: PageFile = { ...page };
      if (own !== null) next.layout = { ...restLayout, width: own };
      else delete next.layout;
      currentPageRef.current = next;
      isDirtyRef.current = true;
      setCurrentPage(next);
      setIsDirty(true);
      setSaveStatus("saved");
      setSaveError(null);
      core.scheduleAutosave();
    },
    [currentPageRef, currentPageSourceRef, unsupportedContentTypesRef, isDirtyRef, setCurrentPage, setIsDirty, setSaveStatus,
      setSaveError, core],
  );

  const { setIsPageVersionsLoading, setPageVersionsError, setPageVersions, setVersionHistoryPageId,
    setVersionHistoryPageTitle, setRestoringVersionId } = ws;

  const loadPageVersionsFor = useCallback(
    async (id: string) => {
      setIsPageVersionsLoading(true);
      setPageVersionsError(null);
      try {
        setPageVersions(await invoke<PageVersionSummary[]>("list_page_versions", { id }));
      } catch (reason) {
        const error = normalizeBackendError(reason);
        depsRef.current.markVaultReconnect(error);
        setPageVersions([]);
        setPageVersionsError(error.message);
      } finally {
        setIsPageVersionsLoading(false);
      }
    },
    [setIsPageVersionsLoading, setPageVersionsError, setPageVersions],
  );

  const closeVersionHistory = useCallback(() => {
    setVersionHistoryPageId(null);
    setVersionHistoryPageTitle("");
    setPageVersions([]);
    setPageVersionsError(null);
    setRestoringVersionId(null);
  }, [setVersionHistoryPageId, setVersionHistoryPageTitle, setPageVersions, setPageVersionsError, setRestoringVersionId]);

  const versionHistoryPageIdRef = useRef(ws.versionHistoryPageId);
  versionHistoryPageIdRef.current = ws.versionHistoryPageId;

  const handleRestorePageVersion = useCallback(
    async (versionId: string) => {
      const id = versionHistoryPageIdRef.current;
      if (!id || !versionId) return;
      const isOpenActive = () => currentPageRef.current?.id === id && currentPageSourceRef.current === "active";
      if (isOpenActive()) {
        // As when switching pages: the write in flight and its follow-up are waited for, so the
        // edits they carry become a version instead of being refused or replaced.
        await core.flush();
        if (isOpenActive() && isDirtyRef.current) {
          setPageVersionsError("Save current changes before restoring a version.");
          return;
        }
      }
      const expectedEtag = isOpenActive() ? etagRef.current : null;
      setRestoringVersionId(versionId);
      setPageVersionsError(null);
      try {
        await invoke<WritePageResponse>("restore_page_version", { id, versionId, expectedEtag });
        if (isOpenActive()) await loadActivePageById(id);
        await depsRef.current.refreshLists();
        await loadPageVersionsFor(id);
      } catch (reason) {
        const error = normalizeBackendError(reason);
        depsRef.current.markVaultReconnect(error);
        setPageVersionsError(error.message);
      } finally {
        setRestoringVersionId(null);
      }
    },
    [currentPageRef, currentPageSourceRef, isDirtyRef, etagRef, core, setPageVersionsError, setRestoringVersionId,
      loadActivePageById, loadPageVersionsFor],
  );

  return useMemo(
    () => ({
      pendingActivePageLoadId,
      applyActivePageResponse,
      loadActivePageById,
      handleSelectPage,
      handleRestoreStartupPageSelection,
      handleSelectTrashedPage,
      handleContentChange,
      handleSetCurrentPageWidth,
      loadPageVersionsFor,
      closeVersionHistory,
      handleRestorePageVersion,
    }),
    [pendingActivePageLoadId, applyActivePageResponse, loadActivePageById, handleSelectPage,
      handleRestoreStartupPageSelection, handleSelectTrashedPage, handleContentChange, handleSetCurrentPageWidth,
      loadPageVersionsFor, closeVersionHistory, handleRestorePageVersion],
  );
}

export type PageSession = ReturnType<typeof usePageSession>;
