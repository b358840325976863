import { useCallback, useRef, useState, type MutableRefObject } from "react";
import { emit } from "../../shell/events";
import { hasNativeBridge } from "../../shell/bridge";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError } from "../settings/backendError";
import { startDelayedBusyFlag } from "../shared/busyFlag";
import type { TrashPurgeTarget } from "../dialogs/dialogTexts";
import type { FolderSummary, PageSummary } from "../shared/listModel";
import { removeFromSet, type FailureReporting, type OpenPage, type PageSource, type Setter } from "./types";

export interface UseTrashActionsOptions extends FailureReporting {
  currentPageRef: MutableRefObject<OpenPage | null>;
  currentPageSourceRef: MutableRefObject<PageSource | null>;
  isDirtyRef: MutableRefObject<boolean>;
  trashedPages: readonly PageSummary[];
  trashedFolders: readonly FolderSummary[];
  confirmPermanentDelete: boolean;
  setTrashPurgeTarget: Setter<TrashPurgeTarget | null>;
  setExpandedFolderIds: Setter<ReadonlySet<string>>;
  setTrashExpanded: Setter<boolean>;
  /** Closes the open page: page, source, tag and their refs, dirty flag, the info dialog, the save status. */
  clearOpenPage: () => void;
  closeRowMenu: () => void;
  /**
   * Saves the open page's pending edits now, after a write in flight and its follow-up;
   * resolves once nothing is left to write or a write failed.
   */
  saveNow: () => Promise<unknown>;
  clearAutosaveTimer: () => void;
  refreshAllLists: () => Promise<unknown>;
  handleSelectPage: (pageId: string) => Promise<unknown>;
}

const folderOf = (page: { folderId?: string | null } | null | undefined) => (page?.folderId ? page.folderId : null);

/** Every trash operation of the main window, one at a time. */
export function useTrashActions(options: UseTrashActionsOptions) {
  const latest = useRef(options);
  latest.current = options;
  const [isTrashMutating, setIsTrashMutating] = useState(false);
  const running = useRef(false);

  const resetCurrentPageState = useCallback(() => latest.current.clearOpenPage(), []);

  /** The mutation guard: a request that arrives while another runs is dropped, not queued. */
  const runTrashMutation = useCallback(async (work: () => Promise<void>) => {
    latest.current.closeRowMenu();
    if (running.current) return;
    running.current = true;
    const stop = startDelayedBusyFlag(setIsTrashMutating);
    try {
      await work();
    } catch (reason) {
      const error = normalizeBackendError(reason);
      const o = latest.current;
      o.markVaultReconnect(error);
      o.setSaveStatus("error");
      o.setSaveError(error.message);
    } finally {
      running.current = false;
      stop();
    }
  }, []);

  const openPage = () => latest.current.currentPageRef.current;
  const openSource = () => latest.current.currentPageSourceRef.current;

  /**
   * Pending edits of the open page go into its file before it moves, so the trashed copy holds
   * them; a write in flight and the follow-up for edits made during it are waited for. When the
   * page stays unsaved the save pipeline shows why, and nothing moves.
   */
  const saveOpenPageFirst = async (): Promise<boolean> => {
    const page = openPage();
    // A page being written still counts as unsaved until its write has succeeded.
    if (!page || !latest.current.isDirtyRef.current) return true;
    await latest.current.saveNow();
    return !(latest.current.isDirtyRef.current && openPage()?.id === page.id);
  };

  const handleTrashPageById = useCallback(
    (pageId: string) =>
      runTrashMutation(async () => {
        const o = latest.current;
        const wasOpen = openPage()?.id === pageId && openSource() === "active";
        if (wasOpen && !(await saveOpenPageFirst())) return;
        if (wasOpen) o.clearAutosaveTimer();
        await invoke("trash_page", { id: pageId });
        if (hasNativeBridge()) void emit("page-trashed", { pageId }).catch(() => undefined);
        await latest.current.refreshAllLists();
        if (wasOpen && openPage()?.id === pageId && openSource() === "active") resetCurrentPageState();
      }),
    [resetCurrentPageState, runTrashMutation],
  );

  const handleTrashFolderById = useCallback(
    (folderId: string) =>
      runTrashMutation(async () => {
        const o = latest.current;
        const wasOpen = openSource() === "active" && folderOf(openPage()) === folderId;
        if (wasOpen && !(await saveOpenPageFirst())) return;
        if (wasOpen) o.clearAutosaveTimer();
        await invoke("trash_folder", { id: folderId });
        await latest.current.refreshAllLists();
        removeFromSet(latest.current.setExpandedFolderIds, folderId);
        if (wasOpen && openSource() === "active" && folderOf(openPage()) === folderId) resetCurrentPageState();
      }),
    [resetCurrentPageState, runTrashMutation],
  );

  const handleRestorePage = useCallback(
    (pageId: string) =>
      runTrashMutation(async () => {
        const restored = await invoke<{ id: string }>("restore_page", { id: pageId });
        await latest.current.refreshAllLists();
        if (openSource() === "trash" && openPage()?.id === pageId) await latest.current.handleSelectPage(restored.id);
      }),
    [runTrashMutation],
  );

  const handleRestoreFolder = useCallback(
    (folderId: string) =>
      runTrashMutation(async () => {
        await invoke("restore_folder", { id: folderId });
        await latest.current.refreshAllLists();
      }),
    [runTrashMutation],
  );

  const handleDeleteTrashedPage = useCallback(
    (pageId: string) =>
      runTrashMutation(async () => {
        const isOpen = () => openSource() === "trash" && openPage()?.id === pageId;
        const wasOpen = isOpen();
        await invoke("delete_trashed_page", { id: pageId });
        await latest.current.refreshAllLists();
        if (wasOpen && isOpen()) resetCurrentPageState();
      }),
    [resetCurrentPageState, runTrashMutation],
  );

  const handleDeleteTrashedFolder = useCallback(
    (folderId: string) =>
      runTrashMutation(async () => {
        const isOpen = () => folderOf(openPage()) === folderId;
        const wasOpen = isOpen();
        await invoke("delete_trashed_folder", { id: folderId });
        await latest.current.refreshAllLists();
        if (wasOpen && isOpen()) resetCurrentPageState();
      }),
    [resetCurrentPageState, runTrashMutation],
  );

  const handleRestoreAll = useCallback(
    () =>
      runTrashMutation(async () => {
        const { trashedFolders, trashedPages } = latest.current;
        const folderIds = new Set(trashedFolders.map((folder) => folder.id));
        for (const folder of trashedFolders) await invoke("restore_folder", { id: folder.id });
        for (const page of trashedPages) {
          // Restoring the folder already brought its pages back.
          if (page.folderId && folderIds.has(page.folderId)) continue;
          await invoke("restore_page", { id: page.id });
        }
        await latest.current.refreshAllLists();
      }),
    [runTrashMutation],
  );

  const handleEmptyTrash = useCallback(
    () =>
      runTrashMutation(async () => {
        const folderIds = new Set(latest.current.trashedFolders.map((folder) => folder.id));
        const open = openPage();
        if (open && (openSource() === "trash" || (folderOf(open) !== null && folderIds.has(folderOf(open)!)))) {
          resetCurrentPageState();
        }
        await invoke("empty_trash", {});
        await latest.current.refreshAllLists();
        latest.current.setTrashExpanded(false);
      }),
    [resetCurrentPageState, runTrashMutation],
  );

  /** Performs a confirmed (or unconfirmed) permanent deletion. */
  const performPermanentDelete = useCallback(
    (target: TrashPurgeTarget) => {
      if (target.kind === "all") return handleEmptyTrash();
      if (target.entity === "folder") return handleDeleteTrashedFolder(target.id);
      return handleDeleteTrashedPage(target.id);
    },
    [handleDeleteTrashedFolder, handleDeleteTrashedPage, handleEmptyTrash],
  );

  const requestPermanentDelete = useCallback(
    (target: TrashPurgeTarget) => {
      latest.current.closeRowMenu();
      if (latest.current.confirmPermanentDelete) {
        latest.current.setTrashPurgeTarget(target);
        return Promise.resolve();
      }
      return performPermanentDelete(target);
    },
    [performPermanentDelete],
  );

  return {
    isTrashMutating,
    runTrashMutation,
    resetCurrentPageState,
    handleTrashPageById,
    handleTrashFolderById,
    handleRestorePage,
    handleRestoreFolder,
    handleDeleteTrashedPage,
    handleDeleteTrashedFolder,
    handleRestoreAll,
    handleEmptyTrash,
    requestPermanentDelete,
    performPermanentDelete,
  };
}
