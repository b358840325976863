// The sidebar region's wiring: the workspace state, its actions and the search turned into the
// props of the sidebar and of the gutter beside it.
import { useCallback, useMemo, useRef, type MouseEvent, type PointerEvent, type RefObject } from "react";
import type { PageSession } from "../controller/usePageSession";
import type { VaultLoader } from "../controller/useVaultLoader";
import type { WorkspaceState } from "../controller/workspaceState";
import type { WorkspaceActions } from "../actions/useWorkspaceActions";
import type { GetHoverTooltipTriggerProps } from "../menus/hoverTooltip";
import type { RowMenuState, useRowMenus } from "../menus/useRowMenus";
import type { PageSummary } from "../shared/listModel";
import type { SidebarProps } from "./Sidebar";
import type { SidebarGutterProps } from "./SidebarChrome";
import type { RowActions } from "./SidebarRows";
import type { useSidebarResize } from "./useSidebarResize";
import type { useSidebarSearch } from "./useSidebarSearch";
import "./sidebar.css";

export interface SidebarPropsDeps {
  ws: WorkspaceState;
  session: PageSession;
  loader: VaultLoader;
  actions: WorkspaceActions;
  search: ReturnType<typeof useSidebarSearch>;
  resize: ReturnType<typeof useSidebarResize>;
  openRowMenu: ReturnType<typeof useRowMenus>["openRowMenu"];
  getHoverTooltipTriggerProps: GetHoverTooltipTriggerProps;
  createButtonRef: RefObject<HTMLButtonElement | null>;
  handleSelectPage: (pageId: string) => Promise<unknown>;
  rootPages: PageSummary[];
  pagesByFolder: Map<string, PageSummary[]>;
  trashedPagesByFolder: Map<string, PageSummary[]>;
  rootTrashedPages: PageSummary[];
  cloudStatusText: string;
  /** The status line's refresh button: a manual sync check. */
  onCloudManualRefresh?: () => void;
}

const noop = () => {};

export function useSidebarProps(deps: SidebarPropsDeps): { sidebar: SidebarProps; gutter: SidebarGutterProps } {
  const { ws, loader, search, resize, openRowMenu, getHoverTooltipTriggerProps } = deps;
  const { creation, rename, folderActions, dnd, isSidebarBusy } = deps.actions;
  const latest = useRef(deps);
  latest.current = deps;
  const hasVault = ws.vaultRoot !== null;
  const isVaultModalOpen = ws.hasOnboarded === false;

  // The draft inputs; the controller focuses them when they open.
  const { folderDraftRef, folderRenameRef, pageRenameRef } = ws;

  const rowMenu = ws.rowMenu as RowMenuState | null;
  const isRowMenuOpen = useCallback(
    (kind: string, id: string) => rowMenu !== null && rowMenu.kind === kind && rowMenu.id === id,
    [rowMenu],
  );

  const rowActions: RowActions = useMemo(
    () => ({
      onSelectPage: (id) => void latest.current.handleSelectPage(id),
      onOpenRowMenu: openRowMenu,
      onToggleExpand: folderActions.toggleActiveFolder,
      onNewPageInFolder: (folderId) => void creation.handleNewPage(folderId),
      onCreatePage: () => void creation.handleNewPage(),
      onBlockedDragIntent: dnd.onPointerDownDragIntent as (event: PointerEvent<HTMLElement>) => void,
      onPageRenameChange: ws.setPageRenameDraft,
      onPageRenameCommit: () => void rename.commitRenamePage(),
      onPageRenameCancel: rename.cancelRenamePage,
      onFolderRenameChange: ws.setFolderRenameDraft,
      onFolderRenameCommit: () => void folderActions.commitRenameFolder(),
      onFolderRenameCancel: folderActions.cancelRenameFolder,
      onFolderDraftChange: ws.setFolderDraftName,
      onFolderDraftCommit: () => void folderActions.commitCreateFolder(),
      onFolderDraftCancel: folderActions.cancelCreateFolder,
      getHoverTooltipTriggerProps,
    }),
    // Each callback is stable on its own; listing them keeps every row memoised across renders.
    [openRowMenu, folderActions.toggleActiveFolder, folderActions.commitRenameFolder, folderActions.cancelRenameFolder,
      folderActions.commitCreateFolder, folderActions.cancelCreateFolder, creation.handleNewPage, dnd.onPointerDownDragIntent,
      rename.commitRenamePage, rename.cancelRenamePage, getHoverTooltipTriggerProps, ws.setPageRenameDraft,
      ws.setFolderRenameDraft, ws.setFolderDraftName],
  );

  const onPageListContextMenu = useCallback(
    (event: MouseEvent<HTMLDivElement>) => {
      const target = event.target as HTMLElement;
      const onBackground = target === event.currentTarget || target.classList.contains("sidebar-tree");
      if (!onBackground || !hasVault || search.showSearch || ws.hasOnboarded !== true) return;
      event.preventDefault();
      openRowMenu("sidebar", "", event.clientX, event.clientY);
    },
    [hasVault, search.showSearch, ws.hasOnboarded, openRowMenu],
  );

  const currentPageId = ws.currentPage?.id ?? null;
  const isViewingTrashedPage = ws.currentPageSource === "trash";
  const syncModifiedNotes = ws.syncModifiedNotes;
  const hasSyncDotForPage = useCallback(
    (id: string) => syncModifiedNotes.has(id) && id !== currentPageId,
    [syncModifiedNotes, currentPageId],
  );

  // The workspace renders on every change of the open page; callbacks that read the latest state
  // through the ref keep the memoised header and trash from rendering (and React from rewriting
  // the search field) with it.
  const openSettings = useCallback(() => {
    latest.current.ws.setAppMenuOpen(false);
    latest.current.ws.setIsSettingsOpen(true);
  }, []);
  const toggleCreateMenu = useCallback(() => latest.current.ws.setCreateMenuOpen((open) => !open), []);
  const toggleTrashExpanded = useCallback(() => {
    const { ws: state, loader: lists } = latest.current;
    const opening = !state.trashExpanded;
    state.setTrashExpanded(opening);
    if (opening && lists.isTrashListsStale) void lists.refreshTrashLists();
  }, []);
  const onResultClick = useCallback((id: string) => void latest.current.search.handleSearchResultClick(id), []);
  const onSelectTrashedPage = useCallback((id: string) => void latest.current.session.handleSelectTrashedPage(id), []);

  const sidebar: SidebarProps = {
    hasVault,
    showSearch: search.showSearch,
    hasSearchQuery: search.hasSearchQuery,
    pageListRef: ws.pageListRef,
    activeDragId: dnd.activeDragId,
    isSidebarCursorBlocked: dnd.isSidebarCursorBlocked,
    onPageListContextMenu,
    header: {
      hasVault,
      isVaultModalOpen,
      searchOpen: search.searchOpen,
      search: search.search,
      searchInputRef: search.searchInputRef,
      createBtnRef: deps.createButtonRef,
      onBrandClick: openSettings,
      onOpenSearch: search.openSearch,
      onCloseSearch: search.closeSearch,
      onSearchChange: search.setSearch,
      onSearchKeyDown: search.handleSearchKeyDown,
      onToggleCreateMenu: toggleCreateMenu,
      getHoverTooltipTriggerProps,
    },
    searchResults: {
      query: search.search,
      isSearching: search.isSearching,
      searchError: search.searchError,
      searchResults: search.searchResults,
      otherPageSearchResults: search.otherPageSearchResults,
      currentPageMatches: search.currentPageMatches,
      currentSearchPageId: search.currentSearchPageId,
      currentPageId,
      hasSearchResults: search.hasSearchResults,
      isVaultModalOpen,
      onResultClick,
      onMatchClick: search.handleCurrentMatchClick,
      getHoverTooltipTriggerProps,
    },
    dragZone: {
      folders: ws.folders,
      rootPages: deps.rootPages,
      pagesByFolder: deps.pagesByFolder,
      expandedFolderIds: ws.expandedFolderIds,
      currentPageId,
      isViewingTrashedPage,
      renamingFolderId: ws.renamingFolderId,
      folderRenameDraft: ws.folderRenameDraft,
      renamingPageId: ws.renamingPageId,
      pageRenameDraft: ws.pageRenameDraft,
      isCreatingFolder: ws.isCreatingFolder,
      folderDraftName: ws.folderDraftName,
      folderDraftRef,
      folderRenameRef,
      pageRenameRef,
      showFolderCounts: ws.settings.showFolderCounts,
      isVaultModalOpen,
      hasSyncDotForPage,
      isRowMenuOpen,
      activeDragId: dnd.activeDragId,
      activeDragPage: dnd.activeDragPage,
      dropIndicatorId: dnd.dropIndicatorId,
      highlightedFolderId: dnd.highlightedFolderId,
      isDndDisabled: dnd.isDndDisabled,
      isDragSessionActive: dnd.isDragSessionActive,
      showDropSlots: dnd.showDropSlots,
      dndSensors: dnd.dndSensors,
      onDragStart: dnd.handleDragStart,
      onDragOver: dnd.handleDragOver,
      onDragEnd: dnd.handleDragEnd,
      onDragCancel: dnd.handleDragCancel,
      actions: rowActions,
    },
    trash: {
      trashedFolders: ws.trashedFolders,
      trashedPages: ws.trashedPages,
      trashedPagesByFolder: deps.trashedPagesByFolder,
      rootTrashedPages: deps.rootTrashedPages,
      isLoadingTrash: loader.isTrashListsLoading,
      trashExpanded: ws.trashExpanded,
      expandedTrashFolderIds: ws.expandedTrashFolderIds,
      isViewingTrashedPage,
      currentPageId,
      isVaultModalOpen,
      isRowMenuOpen,
      onToggleExpand: toggleTrashExpanded,
      onToggleTrashFolder: folderActions.toggleTrashFolder,
      onSelectTrashedPage,
      onOpenRowMenu: openRowMenu,
      onBlockedDragIntent: rowActions.onBlockedDragIntent,
      onPointerEnterTrash: dnd.onPointerEnterTrash,
      onPointerLeaveTrash: dnd.onPointerLeaveTrash,
      getHoverTooltipTriggerProps,
    },
    status: {
      cloudSyncEnabled: ws.icloudSyncEnabled,
      cloudSyncState: ws.cloudSyncState,
      cloudStatusText: deps.cloudStatusText,
      sidebarWorkingStatusText: isSidebarBusy ? "Still working…" : "",
      isCloudRefreshSpinning: ws.isCloudRefreshSpinning,
      onCloudManualRefresh: deps.onCloudManualRefresh ?? noop,
    },
  };

  const gutter: SidebarGutterProps = {
    sidebarOpen: ws.sidebarOpen,
    isSidebarResizing: resize.isSidebarResizing,
    onResizeStart: resize.handleSidebarResizeStart,
    onResizeReset: resize.handleSidebarResizeReset,
  };

  return { sidebar, gutter };
}
