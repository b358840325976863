// What the action hooks need of the workspace controller: its state values, setters and the
// refs it mirrors for code that runs after an await.
import type { Dispatch, MutableRefObject, SetStateAction } from "react";
import type { BackendError } from "../settings/backendError";
import type { FolderSummary, PageOrder, PageSummary } from "../shared/listModel";
import type { PageFile } from "../controller/types";

export type Setter<T> = Dispatch<SetStateAction<T>>;

/** The open page as the controller holds it: the page file's fields with normalised content. */
export type OpenPage = PageFile;

export type PageSource = "active" | "trash";
export type SaveStatus = "saved" | "saving" | "error";

/** The shared failure step: what every action does with a rejected command. */
export interface FailureReporting {
  markVaultReconnect: (error: BackendError) => void;
  setSaveStatus: Setter<SaveStatus>;
  setSaveError: Setter<string | null>;
}

export interface OpenPageState {
  currentPage: OpenPage | null;
  currentPageRef: MutableRefObject<OpenPage | null>;
  setCurrentPage: Setter<OpenPage | null>;
  currentPageSourceRef: MutableRefObject<PageSource | null>;
  etagRef: MutableRefObject<string | null>;
  setEtag: Setter<string | null>;
  isDirtyRef: MutableRefObject<boolean>;
}

export interface ListState {
  pages: PageSummary[];
  setPages: Setter<PageSummary[]>;
  pageOrder: PageOrder;
  setPageOrder: Setter<PageOrder>;
  folders: FolderSummary[];
  setFolders: Setter<FolderSummary[]>;
  expandedFolderIds: ReadonlySet<string>;
  setExpandedFolderIds: Setter<ReadonlySet<string>>;
}

/** Own-write marks while sync is on: "<page id>.json" → time of this window's last write. */
export interface OwnWriteMarks {
  icloudSyncEnabledRef: MutableRefObject<boolean>;
  recentLocalWriteAtRef: MutableRefObject<Map<string, number>>;
}

export function markOwnWrite(marks: OwnWriteMarks, pageId: string): void {
  if (marks.icloudSyncEnabledRef.current) marks.recentLocalWriteAtRef.current.set(`${pageId}.json`, Date.now());
}

/** Adds an id to a set state, keeping the same set when it is already there. */
export function addToSet(set: Setter<ReadonlySet<string>>, id: string): void {
  set((prev) => (prev.has(id) ? prev : new Set(prev).add(id)));
}

export function removeFromSet(set: Setter<ReadonlySet<string>>, id: string): void {
  set((prev) => {
    if (!prev.has(id)) return prev;
    const next = new Set(prev);
    next.delete(id);
    return next;
  });
}
