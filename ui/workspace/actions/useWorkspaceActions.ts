// The sidebar's actions (trash, creation, rename, folders, ordering, move-to), joined to the
// workspace state once; the regions that offer them (sidebar rows, menus, banners, dialogs) take
// them from here, so each action has one owner whichever region triggers it.
import { useCallback, useMemo } from "react";
import type { BackendError } from "../settings/backendError";
import type { SaveCore } from "../controller/saveCore";
import { sanitizePageForWrite } from "../controller/sanitizePage";
import { clearOpenPage as clearOpenPageState } from "../controller/clearOpenPage";
import type { WorkspaceState } from "../controller/workspaceState";
import type { PageSummary } from "../shared/listModel";
import type { useSidebarSearch } from "../sidebar/useSidebarSearch";
import { useDndOrdering } from "./useDndOrdering";
import { useFolderActions } from "./useFolderActions";
import { useMoveToFolder } from "./useMoveToFolder";
import { usePageCreation } from "./usePageCreation";
import { usePageRename } from "./usePageRename";
import { useTrashActions } from "./useTrashActions";

export interface WorkspaceActionsDeps {
  ws: WorkspaceState;
  core: SaveCore;
  search: Pick<ReturnType<typeof useSidebarSearch>, "setSearch" | "setSearchResults" | "showSearch">;
  closeRowMenu: () => void;
  markVaultReconnect: (error: BackendError) => void;
  handleSelectPage: (pageId: string) => Promise<unknown>;
  refreshLists: () => Promise<void>;
  refreshAllLists: () => Promise<void>;
  rootPages: PageSummary[];
  pagesByFolder: Map<string, PageSummary[]>;
}

export type WorkspaceActions = ReturnType<typeof useWorkspaceActions>;

export function useWorkspaceActions(deps: WorkspaceActionsDeps) {
  const { ws, core, search, closeRowMenu } = deps;
  const { setSearch, setSearchResults } = search;
  const hasVault = ws.vaultRoot !== null;
  const isVaultModalOpen = ws.hasOnboarded === false;

  const failure = useMemo(
    () => ({ markVaultReconnect: deps.markVaultReconnect, setSaveStatus: ws.setSaveStatus, setSaveError: ws.setSaveError }),
    [deps.markVaultReconnect, ws.setSaveStatus, ws.setSaveError],
  );

  // Trash actions.
  // Setters and refs are stable.
  const clearOpenPage = useCallback(() => clearOpenPageState(ws), []);
  const flushSave = useCallback(() => core.flush(), [core]);
  const trash = useTrashActions({
    ...failure,
    currentPageRef: ws.currentPageRef,
    currentPageSourceRef: ws.currentPageSourceRef,
    isDirtyRef: ws.isDirtyRef,
    trashedPages: ws.trashedPages,
    trashedFolders: ws.trashedFolders,
    confirmPermanentDelete: ws.settings.confirmPermanentDelete,
    setTrashPurgeTarget: ws.setTrashPurgeTarget,
    setExpandedFolderIds: ws.setExpandedFolderIds,
    setTrashExpanded: ws.setTrashExpanded,
    clearOpenPage,
    closeRowMenu,
    saveNow: flushSave,
    clearAutosaveTimer: core.clearAutosaveTimer,
    refreshAllLists: deps.refreshAllLists,
    handleSelectPage: deps.handleSelectPage,
  });

  // Page creation, rename, folders.
  const openCreatedPage = useCallback((page: WorkspaceState["currentPage"] & object, etag: string) => {
    ws.currentPageRef.current = page;
    ws.currentPageSourceRef.current = "active";
    ws.etagRef.current = etag;
    ws.isDirtyRef.current = false;
    // A new page is the editor's own: nothing in it is unknown.
    ws.unsupportedContentTypesRef.current = [];
    ws.setCurrentPage(page);
    ws.setCurrentPageSource("active");
    ws.setUnsupportedContentTypes([]);
    ws.setEtag(etag);
    ws.setIsDirty(false);
    ws.setSaveStatus("saved");
    ws.setSaveError(null);
  }, []);

  const creation = usePageCreation({
    ...failure,
    icloudSyncEnabledRef: ws.icloudSyncEnabledRef,
    recentLocalWriteAtRef: ws.recentLocalWriteAtRef,
    hasVault,
    pages: ws.pages,
    isDirtyRef: ws.isDirtyRef,
    saveNow: flushSave,
    closeRowMenu,
    openCreatedPage,
    pendingCreatedPageIdRef: ws.pendingCreatedPageIdRef,
    setSearch,
    setSearchResults,
    setExpandedFolderIds: ws.setExpandedFolderIds,
    refreshLists: deps.refreshLists,
    sanitizePageForWrite,
  });

  const markDirty = useCallback(() => {
    ws.isDirtyRef.current = true;
    ws.setIsDirty(true);
    ws.setSaveStatus("saved");
    ws.setSaveError(null);
  }, []);
  const rename = usePageRename({
    ...failure,
    icloudSyncEnabledRef: ws.icloudSyncEnabledRef,
    recentLocalWriteAtRef: ws.recentLocalWriteAtRef,
    pages: ws.pages,
    setPages: ws.setPages,
    setSearchResults: setSearchResults as never,
    renamingPageId: ws.renamingPageId,
    setRenamingPageId: ws.setRenamingPageId,
    pageRenameDraft: ws.pageRenameDraft,
    setPageRenameDraft: ws.setPageRenameDraft,
    currentPageRef: ws.currentPageRef,
    currentPageSourceRef: ws.currentPageSourceRef,
    setCurrentPage: ws.setCurrentPage,
    markDirty,
    scheduleAutosave: core.scheduleAutosave,
    setEditorTitleText: (text) => ws.pageEditorRef.current?.setTitleText(text),
    sanitizePageForWrite,
    refreshLists: deps.refreshLists,
  });

  const folderActions = useFolderActions({
    ...failure,
    hasVault,
    isVaultModalOpen,
    folders: ws.folders,
    setFolders: ws.setFolders,
    isCreatingFolder: ws.isCreatingFolder,
    setIsCreatingFolder: ws.setIsCreatingFolder,
    folderDraftName: ws.folderDraftName,
    setFolderDraftName: ws.setFolderDraftName,
    renamingFolderId: ws.renamingFolderId,
    setRenamingFolderId: ws.setRenamingFolderId,
    folderRenameDraft: ws.folderRenameDraft,
    setFolderRenameDraft: ws.setFolderRenameDraft,
    setExpandedFolderIds: ws.setExpandedFolderIds,
    setExpandedTrashFolderIds: ws.setExpandedTrashFolderIds,
    closeRowMenu,
    refreshLists: deps.refreshLists,
  });

  // Drag and drop.
  const dnd = useDndOrdering({
    ...failure,
    icloudSyncEnabledRef: ws.icloudSyncEnabledRef,
    recentLocalWriteAtRef: ws.recentLocalWriteAtRef,
    currentPageRef: ws.currentPageRef,
    setCurrentPage: ws.setCurrentPage,
    etagRef: ws.etagRef,
    setEtag: ws.setEtag,
    pages: ws.pages,
    setPages: ws.setPages,
    pageOrder: ws.pageOrder,
    setPageOrder: ws.setPageOrder,
    expandedFolderIds: ws.expandedFolderIds,
    setExpandedFolderIds: ws.setExpandedFolderIds,
    rootPages: deps.rootPages,
    pagesByFolder: deps.pagesByFolder,
    setSearchResults: setSearchResults as never,
    showSearch: search.showSearch,
    isCreatingFolder: ws.isCreatingFolder,
    isDirty: ws.isDirty,
    saveStatus: ws.saveStatus,
    refreshLists: deps.refreshLists,
  });

  const moveTo = useMoveToFolder({
    ...failure,
    movePageToFolder: dnd.movePageToFolder,
    closeRowMenu,
    setExpandedFolderIds: ws.setExpandedFolderIds,
    setRenamingFolderId: ws.setRenamingFolderId,
    setFolderRenameDraft: ws.setFolderRenameDraft,
    refreshLists: deps.refreshLists,
  });

  const isSidebarBusy = trash.isTrashMutating || folderActions.isFolderMutating || dnd.isOrderMutating;

  return { trash, creation, rename, folderActions, dnd, moveTo, openCreatedPage, isSidebarBusy };
}
