import { useCallback, useRef, type MutableRefObject } from "react";
import { invoke } from "../../shell/invoke";
import { DEFAULT_TITLE } from "../settings/constants";
import { normalizeBackendError } from "../settings/backendError";
import { patchSummaryById, setDocumentTitleText } from "../shared/documents";
import type { ReadPageResponse } from "../pageRecords";
import type { PageSummary } from "../shared/listModel";
import { cleanName } from "./pageNames";
import { markOwnWrite, type FailureReporting, type OpenPage, type OwnWriteMarks, type PageSource, type Setter } from "./types";

export interface UsePageRenameOptions extends FailureReporting, OwnWriteMarks {
  pages: readonly PageSummary[];
  setPages: Setter<PageSummary[]>;
  setSearchResults: Setter<Array<PageSummary & Record<string, unknown>>>;
  renamingPageId: string | null;
  setRenamingPageId: Setter<string | null>;
  pageRenameDraft: string;
  setPageRenameDraft: Setter<string>;
  currentPageRef: MutableRefObject<OpenPage | null>;
  currentPageSourceRef: MutableRefObject<PageSource | null>;
  setCurrentPage: Setter<OpenPage | null>;
  /** Marks the open page dirty (state and ref). */
  markDirty: () => void;
  scheduleAutosave: () => void;
  /** Tells the editor to show a new title text (its setTitleText). */
  setEditorTitleText: (text: string) => void;
  sanitizePageForWrite: (page: OpenPage) => unknown;
  refreshLists: () => Promise<unknown>;
}

/** The inline rename of a page row. */
export function usePageRename(options: UsePageRenameOptions) {
  const latest = useRef(options);
  latest.current = options;

  const startRenamePage = useCallback((pageId: string) => {
    const page = latest.current.pages.find((p) => p.id === pageId);
    if (!page) return;
    latest.current.setPageRenameDraft(page.title || DEFAULT_TITLE);
    latest.current.setRenamingPageId(pageId);
  }, []);

  const cancelRenamePage = useCallback(() => {
    latest.current.setRenamingPageId(null);
    latest.current.setPageRenameDraft("");
  }, []);

  const commitRenamePage = useCallback(async () => {
    const o = latest.current;
    const pageId = o.renamingPageId;
    if (!pageId) return;
    const name = cleanName(o.pageRenameDraft);
    const summary = o.pages.find((p) => p.id === pageId);
    if (!name || !summary || name === summary.title) {
      cancelRenamePage();
      return;
    }
    o.setRenamingPageId(null);
    o.setPageRenameDraft("");
    o.setPages((prev) => patchSummaryById(prev, pageId, { title: name }));
    o.setSearchResults((prev) => (prev.length ? patchSummaryById(prev, pageId, { title: name }) : prev));

    const open = o.currentPageRef.current;
    if (open?.id === pageId && o.currentPageSourceRef.current === "active") {
      // The open page is written by its autosave, like any edit.
      const next = { ...open, title: name, content: setDocumentTitleText(open.content, name) };
      o.currentPageRef.current = next;
      o.setCurrentPage(next);
      o.setEditorTitleText(name);
      o.markDirty();
      o.scheduleAutosave();
      return;
    }
    try {
      const read = await invoke<ReadPageResponse>("read_page", { id: pageId });
      const page = { ...read.page, title: name, content: setDocumentTitleText(read.page.content, name) };
      await invoke("write_page", { req: { page: latest.current.sanitizePageForWrite(page), expectedEtag: read.etag } });
      markOwnWrite(latest.current, pageId);
      await latest.current.refreshLists();
    } catch (reason) {
      const error = normalizeBackendError(reason);
      const l = latest.current;
      l.markVaultReconnect(error);
      l.setSaveStatus("error");
      l.setSaveError(error.message);
    }
  }, [cancelRenamePage]);

  return { startRenamePage, commitRenamePage, cancelRenamePage };
}
