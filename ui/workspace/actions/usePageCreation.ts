import { useCallback, useRef, type MutableRefObject } from "react";
import { extractDocumentTitle, normalizeDocument } from "../../editor";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError } from "../settings/backendError";
import type { PageFile, ReadPageResponse, WritePageResponse } from "../pageRecords";
import type { PageSummary } from "../shared/listModel";
import { duplicateDocument, duplicateTitle } from "./pageNames";
import { addToSet, markOwnWrite, type FailureReporting, type OpenPage, type OwnWriteMarks, type SaveStatus, type Setter } from "./types";

export const PENDING_CREATED_PAGE_MS = 5000;

export interface UsePageCreationOptions extends FailureReporting, OwnWriteMarks {
  hasVault: boolean;
  pages: readonly PageSummary[];
  isDirtyRef: MutableRefObject<boolean>;
  /**
   * Saves the open page's pending edits now, after a write in flight and its follow-up, with its
   * autosave timer cleared.
   */
  saveNow: () => Promise<unknown>;
  closeRowMenu: () => void;
  /** Makes a page the open, clean, active page with its content tag. */
  openCreatedPage: (page: OpenPage, etag: string) => void;
  pendingCreatedPageIdRef: MutableRefObject<string | null>;
  setSearch: Setter<string>;
  setSearchResults: (value: never[]) => void;
  setExpandedFolderIds: Setter<ReadonlySet<string>>;
  refreshLists: () => Promise<unknown>;
  /** The page's write form (the controller's sanitizePageForWrite). */
  sanitizePageForWrite: (page: OpenPage) => unknown;
  setSaveStatus: Setter<SaveStatus>;
}

function openPageOf(page: PageFile, content: unknown, title: string): OpenPage {
  return { ...page, folderId: page.folderId ?? null, title, content };
}

/** New pages and duplicates; both open at once, and one runs at a time. */
export function usePageCreation(options: UsePageCreationOptions) {
  const latest = useRef(options);
  latest.current = options;
  const running = useRef(false);

  const fail = (reason: unknown) => {
    const error = normalizeBackendError(reason);
    const o = latest.current;
    o.markVaultReconnect(error);
    o.setSaveStatus("error");
    o.setSaveError(error.message);
  };

  /**
   * Saves first (a clean page too: an image may still be on its way into it); false when the
   * open page still has unsaved changes.
   */
  const saveFirst = async () => {
    await latest.current.saveNow();
    return !latest.current.isDirtyRef.current;
  };

  /**
   * Reloads the lists while the page just created stays open: until the lists hold it, the
   * controller must not close it for being absent from them.
   */
  const refreshKeepingOpen = async (id: string) => {
    try {
      await latest.current.refreshLists();
    } finally {
      window.setTimeout(() => {
        if (latest.current.pendingCreatedPageIdRef.current === id) latest.current.pendingCreatedPageIdRef.current = null;
      }, PENDING_CREATED_PAGE_MS);
    }
  };

  const handleNewPage = useCallback(async (folderId?: string | null) => {
    const o = latest.current;
    if (!o.hasVault || running.current) return;
    running.current = true;
    try {
      if (!(await saveFirst())) return;
      latest.current.closeRowMenu();
      const created = await invoke<ReadPageResponse>("create_page", folderId ? { title: "", folderId } : { title: "" });
      markOwnWrite(latest.current, created.page.id);
      if (!(await saveFirst())) {
        await latest.current.refreshLists();
        return;
      }
      const l = latest.current;
      const content = normalizeDocument(created.page.content);
      l.pendingCreatedPageIdRef.current = created.page.id;
      l.openCreatedPage(openPageOf(created.page, content, created.page.title), created.etag);
      l.setSearch("");
      l.setSearchResults([]);
      await refreshKeepingOpen(created.page.id);
      if (folderId) addToSet(latest.current.setExpandedFolderIds, folderId);
    } catch (reason) {
      fail(reason);
    } finally {
      running.current = false;
    }
  }, []);

  const handleDuplicatePage = useCallback(async (pageId: string) => {
    const o = latest.current;
    if (!o.hasVault || running.current) return;
    running.current = true;
    try {
      if (!(await saveFirst())) return;
      latest.current.closeRowMenu();
      const source = await invoke<ReadPageResponse>("read_page", { id: pageId });
      const sourceContent = normalizeDocument(source.page.content);
      const title = duplicateTitle(
        extractDocumentTitle(sourceContent) || source.page.title,
        latest.current.pages.map((page) => page.title),
      );
      const folderId = source.page.folderId ?? null;
      const created = await invoke<ReadPageResponse>("create_page", folderId ? { title, folderId } : { title });
      markOwnWrite(latest.current, created.page.id);
      const content = duplicateDocument(sourceContent, title);
      const page = openPageOf({ ...created.page, title }, content, title);
      const written = await invoke<WritePageResponse>("write_page", {
        req: { page: latest.current.sanitizePageForWrite(page), expectedEtag: created.etag },
      });
      markOwnWrite(latest.current, created.page.id);
      // Keys typed since the first save went to the page still shown: written before it goes.
      if (!(await saveFirst())) {
        await latest.current.refreshLists();
        return;
      }
      latest.current.pendingCreatedPageIdRef.current = created.page.id;
      latest.current.openCreatedPage({ ...page, updatedAt: written.updatedAt, content: normalizeDocument(content) }, written.etag);
      await refreshKeepingOpen(created.page.id);
      if (folderId) addToSet(latest.current.setExpandedFolderIds, folderId);
    } catch (reason) {
      fail(reason);
    } finally {
      running.current = false;
    }
  }, []);

  return { handleNewPage, handleDuplicatePage };
}
