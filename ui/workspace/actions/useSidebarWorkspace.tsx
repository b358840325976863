// The sidebar, its menus, the tooltip, the banners and the dialogs, composed from the
// controller's state: the controller calls this once and places the regions it returns.
import { useCallback, useMemo, useRef, type MouseEvent, type MutableRefObject, type PointerEvent, type ReactNode } from "react";
import { countDocumentWords, normalizeDocument } from "../../editor";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import { DEFAULT_TITLE } from "../settings/constants";
import { formatBytes, formatTimestamp, formatTimestampWithTime, imageHealthReasonLabel } from "../shared/format";
import { sortVaultIntegrityIssues, vaultIntegritySignature } from "../shared/documents";
import type { SaveCore } from "../controller/saveCore";
import { sanitizePageForWrite } from "../controller/sanitizePage";
import type { PageSession } from "../controller/usePageSession";
import type { SearchResultsUpdater } from "../controller/useSavePipeline";
import type { VaultLoader } from "../controller/useVaultLoader";
import type { ReadPageResponse } from "../controller/types";
import type { WorkspaceState } from "../controller/workspaceState";
import { BannerStack, vaultIntegrityTexts } from "../banners/BannerStack";
import { ModalHost, type ModalHostProps } from "../dialogs/ModalHost";
import type { ImageHealthIssueView, ImageHealthStatus } from "../dialogs/ImageHealthModal";
import type { TrashPurgeTarget } from "../dialogs/dialogTexts";
import { CreateMenu } from "../menus/CreateMenu";
import { HoverTooltip, useHoverTooltip } from "../menus/hoverTooltip";
import { RowContextMenu } from "../menus/RowContextMenu";
import { useRowMenus, type RowMenuState } from "../menus/useRowMenus";
import type { FolderSummary, PageSummary } from "../sidebar/listModel";
import { Sidebar } from "../sidebar/Sidebar";
import { SidebarGutter } from "../sidebar/SidebarChrome";
import type { RowActions } from "../sidebar/SidebarRows";
import { useSidebarResize } from "../sidebar/useSidebarResize";
import { useSidebarSearch } from "../sidebar/useSidebarSearch";
import { useDndOrdering } from "./useDndOrdering";
import { useFolderActions } from "./useFolderActions";
import { useMoveToFolder } from "./useMoveToFolder";
import { usePageCreation } from "./usePageCreation";
import { usePageRename } from "./usePageRename";
import { useTrashActions } from "./useTrashActions";
import "../sidebar/sidebar.css";
import "../menus/menus.css";
import "../dialogs/dialogs.css";
import "../banners/banners.css";

/** The image-health flow, when one is composed; until then the dialog shows no issues. */
export interface ImageHealthFlow {
  issues: readonly ImageHealthIssueView[];
  status: ImageHealthStatus | null;
  isScanning: boolean;
  isCleaning: boolean;
  onRescan: () => void;
  onCleanup: () => void;
  onRevealPath: (path: string) => void;
}

/** Actions of other areas the row menus offer (export, print, a page in its own window). */
export interface ExternalRowActions {
  isExportingMarkdown?: boolean;
  onOpenInNewWindow?: (pageId: string) => void;
  onExportMarkdown?: (pageId: string) => void;
  onPrintPage?: (pageId: string) => void;
  onExportAllMarkdown?: () => void;
}

export interface SidebarWorkspaceDeps {
  ws: WorkspaceState;
  core: SaveCore;
  session: PageSession;
  loader: VaultLoader;
  markVaultReconnect: (error: BackendError) => void;
  handleSelectPage: (pageId: string) => Promise<unknown>;
  refreshLists: () => Promise<void>;
  refreshAllLists: () => Promise<void>;
  searchSettersRef: MutableRefObject<{ setSearch?: (text: string) => void; setSearchResults?: SearchResultsUpdater }>;
  rootPages: PageSummary[];
  pagesByFolder: Map<string, PageSummary[]>;
  trashedPagesByFolder: Map<string, PageSummary[]>;
  rootTrashedPages: PageSummary[];
  cloudStatusText: string;
  isAnyModalOpen: boolean;
  imageHealth?: ImageHealthFlow;
  external?: ExternalRowActions;
  /** The dialogs other areas own, placed by ModalHost in their fixed order. */
  renderOnboarding?: () => ReactNode;
  renderSettings?: () => ReactNode;
  isUpdateOpen?: boolean;
  renderUpdate?: () => ReactNode;
}

const noop = () => {};

export function useSidebarWorkspace(deps: SidebarWorkspaceDeps) {
  const { ws, core, session, loader } = deps;
  const latest = useRef(deps);
  latest.current = deps;
  const hasVault = ws.vaultRoot !== null;
  const isVaultModalOpen = ws.hasOnboarded === false;

  const failure = useMemo(
    () => ({ markVaultReconnect: deps.markVaultReconnect, setSaveStatus: ws.setSaveStatus, setSaveError: ws.setSaveError }),
    [deps.markVaultReconnect, ws.setSaveStatus, ws.setSaveError],
  );

  // Row menus.
  const menus = useRowMenus({
    rowMenu: ws.rowMenu as RowMenuState | null,
    setRowMenu: ws.setRowMenu as never,
    setCreateMenuOpen: ws.setCreateMenuOpen,
    setAppMenuOpen: ws.setAppMenuOpen,
  });

  // Width of the sidebar.
  const resize = useSidebarResize(ws.sidebarOpen, ws.appContainerRef);

  // Trash actions.
  const clearOpenPage = useCallback(() => {
    ws.currentPageRef.current = null;
    ws.currentPageSourceRef.current = null;
    ws.etagRef.current = null;
    ws.isDirtyRef.current = false;
    ws.unsupportedContentTypesRef.current = [];
    ws.setCurrentPage(null);
    ws.setCurrentPageSource(null);
    ws.setUnsupportedContentTypes([]);
    ws.setEtag(null);
    ws.setIsDirty(false);
    ws.setIsInfoOpen(false);
    ws.setInfoPage(null);
    ws.setSaveStatus("saved");
    ws.setSaveError(null);
    // Setters and refs are stable.
  }, []);
  const saveNow = useCallback(() => core.saveNow(true), [core]);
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
    closeRowMenu: menus.closeRowMenu,
    saveNow: flushSave,
    clearAutosaveTimer: core.clearAutosaveTimer,
    refreshAllLists: deps.refreshAllLists,
    handleSelectPage: deps.handleSelectPage,
  });

  // Search.
  const search = useSidebarSearch({
    vaultRoot: ws.vaultRoot,
    hasVault,
    isVaultModalOpen,
    currentPage: ws.currentPage,
    currentPageSource: ws.currentPageSource,
    currentPageRef: ws.currentPageRef,
    pageEditorRef: ws.pageEditorRef,
    pageListRef: ws.pageListRef,
    markVaultReconnect: deps.markVaultReconnect,
    handleSelectPage: deps.handleSelectPage,
  });
  const { setSearch, setSearchResults } = search;
  deps.searchSettersRef.current = {
    setSearch,
    setSearchResults: (update) => setSearchResults((prev) => update(prev)),
  };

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
    saveNow,
    closeRowMenu: menus.closeRowMenu,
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
    closeRowMenu: menus.closeRowMenu,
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
    closeRowMenu: menus.closeRowMenu,
    setExpandedFolderIds: ws.setExpandedFolderIds,
    setRenamingFolderId: ws.setRenamingFolderId,
    setFolderRenameDraft: ws.setFolderRenameDraft,
    refreshLists: deps.refreshLists,
  });

  // The hover tooltip hides whenever a menu or dialog opens or closes.
  const rowMenu = ws.rowMenu as RowMenuState | null;
  const tooltip = useHoverTooltip(
    `${rowMenu ? `${rowMenu.kind}:${rowMenu.id}` : ""}|${ws.createMenuOpen}|${ws.appMenuOpen}|${deps.isAnyModalOpen}`,
  );

  const createButtonRef = useRef<HTMLButtonElement | null>(null);

  // The draft inputs; the controller focuses them when they open.
  const { folderDraftRef, folderRenameRef, pageRenameRef } = ws;

  // Dialog entries the row menus offer.
  const showInfo = useCallback(async (pageId: string) => {
    const open = ws.currentPageRef.current;
    try {
      const page = open?.id === pageId ? open : (await invoke<ReadPageResponse>("read_page", { id: pageId })).page;
      ws.setInfoPage({ ...page, content: open?.id === pageId ? page.content : normalizeDocument(page.content) });
      ws.setIsInfoOpen(true);
    } catch (reason) {
      const error = normalizeBackendError(reason);
      latest.current.markVaultReconnect(error);
      ws.setSaveStatus("error");
      ws.setSaveError(error.message);
    }
  }, []);
  const showVersionHistory = useCallback(
    (pageId: string) => {
      const summary = ws.pages.find((page) => page.id === pageId);
      ws.setVersionHistoryPageId(pageId);
      ws.setVersionHistoryPageTitle(summary?.title ?? "");
      void session.loadPageVersionsFor(pageId);
    },
    [ws.pages, session.loadPageVersionsFor],
  );

  const isRowMenuOpen = useCallback(
    (kind: string, id: string) => rowMenu !== null && rowMenu.kind === kind && rowMenu.id === id,
    [rowMenu],
  );

  const rowActions: RowActions = useMemo(
    () => ({
      onSelectPage: (id) => void latest.current.handleSelectPage(id),
      onOpenRowMenu: menus.openRowMenu,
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
      getHoverTooltipTriggerProps: tooltip.getHoverTooltipTriggerProps,
    }),
    // Each callback is stable on its own; listing them keeps every row memoised across renders.
    [menus.openRowMenu, folderActions.toggleActiveFolder, folderActions.commitRenameFolder, folderActions.cancelRenameFolder,
      folderActions.commitCreateFolder, folderActions.cancelCreateFolder, creation.handleNewPage, dnd.onPointerDownDragIntent,
      rename.commitRenamePage, rename.cancelRenamePage, tooltip.getHoverTooltipTriggerProps, ws.setPageRenameDraft,
      ws.setFolderRenameDraft, ws.setFolderDraftName],
  );

  const isSidebarBusy = trash.isTrashMutating || folderActions.isFolderMutating || dnd.isOrderMutating;

  const onPageListContextMenu = useCallback(
    (event: MouseEvent<HTMLDivElement>) => {
      const target = event.target as HTMLElement;
      const onBackground = target === event.currentTarget || target.classList.contains("sidebar-tree");
      if (!onBackground || !hasVault || search.showSearch || ws.hasOnboarded !== true) return;
      event.preventDefault();
      menus.openRowMenu("sidebar", "", event.clientX, event.clientY);
    },
    [hasVault, search.showSearch, ws.hasOnboarded, menus.openRowMenu],
  );

  const currentPageId = ws.currentPage?.id ?? null;
  const isViewingTrashedPage = ws.currentPageSource === "trash";
  const syncModifiedNotes = ws.syncModifiedNotes;
  const hasSyncDotForPage = useCallback(
    (id: string) => syncModifiedNotes.has(id) && id !== currentPageId,
    [syncModifiedNotes, currentPageId],
  );

  const sidebar = (
    <Sidebar
      hasVault={hasVault}
      showSearch={search.showSearch}
      hasSearchQuery={search.hasSearchQuery}
      pageListRef={ws.pageListRef}
      activeDragId={dnd.activeDragId}
      isSidebarCursorBlocked={dnd.isSidebarCursorBlocked}
      onPageListContextMenu={onPageListContextMenu}
      header={{
        hasVault,
        isVaultModalOpen,
        searchOpen: search.searchOpen,
        search: search.search,
        searchInputRef: search.searchInputRef,
        createBtnRef: createButtonRef,
        onBrandClick: openSettings,
        onOpenSearch: search.openSearch,
        onCloseSearch: search.closeSearch,
        onSearchChange: setSearch,
        onSearchKeyDown: search.handleSearchKeyDown,
        onToggleCreateMenu: toggleCreateMenu,
        getHoverTooltipTriggerProps: tooltip.getHoverTooltipTriggerProps,
      }}
      searchResults={{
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
        onResultClick: (id) => void search.handleSearchResultClick(id),
        onMatchClick: search.handleCurrentMatchClick,
        getHoverTooltipTriggerProps: tooltip.getHoverTooltipTriggerProps,
      }}
      dragZone={{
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
      }}
      trash={{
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
        onSelectTrashedPage: (id) => void session.handleSelectTrashedPage(id),
        onOpenRowMenu: menus.openRowMenu,
        onBlockedDragIntent: rowActions.onBlockedDragIntent,
        onPointerEnterTrash: dnd.onPointerEnterTrash,
        onPointerLeaveTrash: dnd.onPointerLeaveTrash,
        getHoverTooltipTriggerProps: tooltip.getHoverTooltipTriggerProps,
      }}
      status={{
        cloudSyncEnabled: ws.icloudSyncEnabled,
        cloudSyncState: ws.cloudSyncState,
        cloudStatusText: deps.cloudStatusText,
        sidebarWorkingStatusText: isSidebarBusy ? "Still working…" : "",
        isCloudRefreshSpinning: ws.isCloudRefreshSpinning,
        onCloudManualRefresh: noop,
      }}
    />
  );

  function openSettings() {
    ws.setAppMenuOpen(false);
    ws.setIsSettingsOpen(true);
  }
  function toggleCreateMenu() {
    ws.setCreateMenuOpen((open) => !open);
  }
  function toggleTrashExpanded() {
    const opening = !ws.trashExpanded;
    ws.setTrashExpanded(opening);
    if (opening && loader.isTrashListsStale) void loader.refreshTrashLists();
  }
  const gutter = (
    <SidebarGutter
      sidebarOpen={ws.sidebarOpen}
      isSidebarResizing={resize.isSidebarResizing}
      onResizeStart={resize.handleSidebarResizeStart}
      onResizeReset={resize.handleSidebarResizeReset}
    />
  );

  const ext = deps.external ?? {};
  const rowMenuPage = rowMenu?.kind === "page" ? ws.pages.find((page) => page.id === rowMenu.id) : undefined;
  const overlays = (
    <>
      <CreateMenu
        open={ws.createMenuOpen}
        anchorElement={createButtonRef.current}
        onNewPage={() => void creation.handleNewPage()}
        onNewFolder={folderActions.startCreateFolder}
        onClose={() => ws.setCreateMenuOpen(false)}
      />
      <RowContextMenu
        rowMenu={rowMenu}
        isTrashMutating={isSidebarBusy}
        isExportingMarkdown={ext.isExportingMarkdown ?? false}
        hasVault={hasVault}
        pageCount={ws.pages.length}
        trashedItemCount={ws.trashedPages.length + ws.trashedFolders.length}
        currentFolderId={rowMenuPage?.folderId ? rowMenuPage.folderId : null}
        folders={ws.folders}
        moveToSubmenuAnchor={menus.moveToSubmenuAnchor}
        onClose={menus.closeRowMenu}
        openMoveToSubmenuFromElement={menus.openMoveToSubmenuFromElement}
        scheduleMoveToSubmenuClose={menus.scheduleMoveToSubmenuClose}
        clearMoveToSubmenuCloseTimer={menus.clearMoveToSubmenuCloseTimer}
        closeMoveToSubmenu={menus.closeMoveToSubmenu}
        onOpenInNewWindow={ext.onOpenInNewWindow ?? noop}
        onRenamePage={rename.startRenamePage}
        onDuplicatePage={(id) => void creation.handleDuplicatePage(id)}
        onShowVersionHistory={showVersionHistory}
        onShowInfo={(id) => void showInfo(id)}
        onExportMarkdown={ext.onExportMarkdown ?? noop}
        onPrintPage={ext.onPrintPage ?? noop}
        onMoveToFolder={(id, folderId) => void moveTo.handleMoveToFolder(id, folderId)}
        onMoveToNewFolder={(id) => void moveTo.handleMoveToNewGroup(id)}
        onTrashPage={(id) => void trash.handleTrashPageById(id)}
        onRenameFolder={folderActions.startRenameFolder}
        onTrashFolder={(id) => void trash.handleTrashFolderById(id)}
        onCreatePage={() => void creation.handleNewPage()}
        onCreateFolder={folderActions.startCreateFolder}
        onExportAllMarkdown={ext.onExportAllMarkdown ?? noop}
        onOpenImageHealth={() => {
          ws.setIsImageHealthOpen(true);
          latest.current.imageHealth?.onRescan();
        }}
        onRestoreAll={() => void trash.handleRestoreAll()}
        onEmptyTrash={() => void trash.requestPermanentDelete({ kind: "all" })}
        onRestorePage={(id) => void trash.handleRestorePage(id)}
        onDeleteTrashedPage={(id) => void trash.requestPermanentDelete({ kind: "single", entity: "page", id })}
        onRestoreFolder={(id) => void trash.handleRestoreFolder(id)}
        onDeleteTrashedFolder={(id) => void trash.requestPermanentDelete({ kind: "single", entity: "folder", id })}
      />
      <HoverTooltip tooltip={tooltip.hoverTooltip} />
    </>
  );

  // Banners above the editor.
  const sortedIssues = useMemo(() => sortVaultIntegrityIssues(ws.vaultIntegrityIssues), [ws.vaultIntegrityIssues]);
  const integrityTexts = vaultIntegrityTexts(sortedIssues);
  const openTrashedPageId = isViewingTrashedPage ? currentPageId : null;
  const banners = (
    <BannerStack
      hasVault={hasVault}
      currentPageId={currentPageId}
      isViewingTrashedPage={isViewingTrashedPage}
      hasVisibleVaultIntegrityWarning={hasVault && sortedIssues.length > 0 && !ws.isVaultIntegrityWarningDismissed}
      vaultIntegritySummary={integrityTexts.summary}
      vaultIntegrityDetail={integrityTexts.detail}
      isTrashMutating={trash.isTrashMutating}
      hasRemoteUpdatePending={
        ws.remoteUpdatePending !== null && ws.currentPageSource === "active" && ws.remoteUpdatePending.noteId === currentPageId
      }
      isApplyingRemoteUpdate={ws.isApplyingRemoteUpdate}
      hasIcloudConflict={ws.icloudConflict !== null && ws.icloudConflict.noteId === currentPageId}
      isResolvingIcloudConflict={ws.isResolvingIcloudConflict}
      onRestoreTrashedPage={() => openTrashedPageId && void trash.handleRestorePage(openTrashedPageId)}
      onDeleteTrashedPage={() =>
        openTrashedPageId && void trash.requestPermanentDelete({ kind: "single", entity: "page", id: openTrashedPageId })
      }
      onDismissVaultIntegrityWarning={() => ws.setIsVaultIntegrityWarningDismissed(true)}
      onKeepCurrentVersion={noop}
      onKeepOtherVersion={noop}
      onLoadRemoteChanges={noop}
      onKeepEditing={noop}
      getHoverTooltipTriggerProps={tooltip.getHoverTooltipTriggerProps}
    />
  );
  void vaultIntegritySignature;

  // Dialogs.
  const infoSource = ws.infoPage ?? ws.currentPage;
  const infoPage = useMemo(
    () =>
      infoSource
        ? { id: infoSource.id, createdAt: infoSource.createdAt, updatedAt: infoSource.updatedAt, wordCount: countDocumentWords(infoSource.content) }
        : null,
    [infoSource],
  );
  const image = deps.imageHealth;
  const closeTooltip = useMemo(() => tooltip.getHoverTooltipTriggerProps("Close", { placement: "bottom" }), [tooltip.getHoverTooltipTriggerProps]);
  const modalProps: ModalHostProps = {
    defaultTitle: DEFAULT_TITLE,
    closeButtonTooltipProps: closeTooltip,
    hasOnboarded: ws.hasOnboarded,
    renderOnboarding: deps.renderOnboarding,
    isSettingsOpen: ws.isSettingsOpen,
    renderSettings: deps.renderSettings,
    isUpdateOpen: deps.isUpdateOpen,
    renderUpdate: deps.renderUpdate,
    saveConflict: ws.saveConflict,
    isResolvingSaveConflict: ws.isResolvingSaveConflict,
    onKeepDraftAsCopy: noop,
    onReloadLatest: noop,
    onDismissSaveConflict: () => ws.setSaveConflict(null),
    versionHistoryPageId: ws.versionHistoryPageId,
    versionHistoryPageTitle: ws.versionHistoryPageTitle,
    pageVersions: ws.pageVersions,
    isPageVersionsLoading: ws.isPageVersionsLoading,
    pageVersionsError: ws.pageVersionsError,
    restoringVersionId: ws.restoringVersionId,
    onRestorePageVersion: (id) => void session.handleRestorePageVersion(id),
    onCloseVersionHistory: session.closeVersionHistory,
    formatTimestampWithTime,
    formatBytesCompact: (bytes) => formatBytes(bytes, true),
    isImageHealthOpen: ws.isImageHealthOpen,
    imageHealthStatus: image?.status ?? null,
    imageHealthIssues: image?.issues ?? [],
    isImageHealthScanning: image?.isScanning ?? false,
    isImageHealthCleaning: image?.isCleaning ?? false,
    reasonLabel: imageHealthReasonLabel,
    onRescanImageHealth: image?.onRescan ?? noop,
    onCleanupImageHealth: image?.onCleanup ?? noop,
    onOpenImageHealthIssuePage: (id) => {
      ws.setIsImageHealthOpen(false);
      void latest.current.handleSelectPage(id);
    },
    onRevealVaultPath: image?.onRevealPath ?? noop,
    onCloseImageHealth: () => ws.setIsImageHealthOpen(false),
    isInfoOpen: ws.isInfoOpen,
    infoPage,
    formatTimestamp,
    onCloseInfo: () => {
      ws.setIsInfoOpen(false);
      ws.setInfoPage(null);
    },
    trashPurgeTarget: ws.trashPurgeTarget as TrashPurgeTarget | null,
    trashedFolders: ws.trashedFolders as FolderSummary[],
    trashedPages: ws.trashedPages,
    isTrashMutating: trash.isTrashMutating,
    onCancelTrashPurge: () => ws.setTrashPurgeTarget(null),
    onConfirmTrashPurge: (target) => {
      ws.setTrashPurgeTarget(null);
      void trash.performPermanentDelete(target);
    },
  };

  return {
    sidebar,
    gutter,
    overlays,
    banners,
    modalProps,
    isSidebarBusy,
    // For the keyboard and menu bindings.
    handleNewPage: creation.handleNewPage,
    handleDuplicatePage: creation.handleDuplicatePage,
    startCreateFolder: folderActions.startCreateFolder,
    openSearch: search.openSearch,
    closeSearch: search.closeSearch,
    closeTransientMenus: menus.closeTransientMenus,
    closeRowMenu: menus.closeRowMenu,
    openCreatedPage,
    clearDragInteractionState: dnd.clearDragInteractionState,
    forceStopSidebarResize: resize.forceStopSidebarResize,
    trash,
  };
}

export { ModalHost };
