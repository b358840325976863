// The main window's one composition root: it holds the workspace state, composes the hooks that
// change it and hands each region the props its own wiring file builds. Only this file calls a
// region's wiring; the wirings reach no other region's wiring or components. It tells the host
// it is ready (`markReady`) once its listeners are in place, and its frame element carries
// `workspaceControls` for scripts that drive the window.
import { useCallback, useEffect, useMemo, useRef } from "react";
import type { ReplaceDocumentOptions } from "../../editor";
import { hasNativeBridge } from "../../shell/bridge";
import { listenUntilTeardown, markReady } from "../../shell/events";
import { invoke } from "../../shell/invoke";
import { resolvePageWidth, saveSettings } from "../settings/appSettings";
import { isVaultUnreachableError, type BackendError } from "../settings/backendError";
import { RELATIVE_TIME_TICK_MS } from "../settings/constants";
import { storeLastOpenedPageId } from "../settings/localStores";
import { formatRelativeTime } from "../shared/format";
import { buildPagesByFolder, buildRootPages, groupTrashedPagesByFolder, selectRootTrashedPages, type PageSummary } from "../shared/listModel";
// MainPanel before the regions' wiring: the editor's style sheets it brings in come first in the cascade.
import { MainPanel } from "../editorPane/MainPanel";
import { useSidebarSearch } from "../sidebar/useSidebarSearch";
import { useSidebarResize } from "../sidebar/useSidebarResize";
import { Sidebar } from "../sidebar/Sidebar";
import { SidebarGutter } from "../sidebar/SidebarChrome";
import { useSidebarProps } from "../sidebar/useSidebarProps";
import { useWorkspaceActions } from "../actions/useWorkspaceActions";
import { HoverTooltip, useHoverTooltip } from "../menus/hoverTooltip";
import { CreateMenu } from "../menus/CreateMenu";
import { RowContextMenu } from "../menus/RowContextMenu";
import { useRowMenus, type RowMenuState } from "../menus/useRowMenus";
import { useMenuHandlers } from "../menus/useMenuHandlers";
import { ModalHost } from "../dialogs/ModalHost";
import { useDialogActions, useDialogProps } from "../dialogs/useDialogProps";
import { BannerStack } from "../banners/BannerStack";
import { useBannerProps } from "../banners/useBannerProps";
import { useEditorPaneProps } from "../editorPane/useEditorPaneProps";
import { useUpdateDialogSlot } from "../updates/useUpdateDialogSlot";
import { useUpdater } from "../updates/useUpdater";
import { syncMenuSettings } from "../controller/menuSettings";
import { AppContainer } from "../frame/AppContainer";
import { useThemeSync } from "../frame/useThemeSync";
import { useWebviewZoom } from "../frame/useWebviewZoom";
import { formatMenuCommand } from "../commands/formatMenuCommand";
import { useEscapeKey } from "../commands/useEscapeKey";
import { useOnboardingCloses } from "../commands/useOnboardingCloses";
import { useGlobalNewNote } from "../commands/useGlobalNewNote";
import { useMenuBindings } from "../commands/useMenuBindings";
import { useReopenLastNote } from "../commands/useReopenLastNote";
import { useWindowFocus } from "../commands/useWindowFocus";
import { openInNewWindow } from "../editorWindow/openInNewWindow";
import { sanitizePageForWrite } from "../controller/sanitizePage";
import { useExportState } from "../importExport/useExportState";
import { useMarkdownExport } from "../importExport/useMarkdownExport";
import { usePdfExport } from "../print/usePdfExport";
import { useMarkdownImport } from "../importExport/useMarkdownImport";
import { useIntegrityScan } from "../controller/useIntegrityScan";
import { usePageSavedListener } from "../controller/usePageSavedListener";
import { usePageSession } from "../controller/usePageSession";
import { useSaveConflictResolution } from "../controller/useSaveConflictResolution";
import { useSaveIndicator } from "../controller/useSaveIndicator";
import { useSavePipeline, type SearchResultsUpdater } from "../controller/useSavePipeline";
import { useVaultLoader, type RefreshAllOptions } from "../controller/useVaultLoader";
import { useWorkspaceState } from "../controller/workspaceState";
import { clearOpenPage } from "../controller/clearOpenPage";
import { useQuitFlush } from "../commands/useQuitFlush";
import { useSettingsDialog } from "../settingsDialog/useSettingsDialog";
import { StartupWarningBanner } from "../sync/StartupWarningBanner";
import { cloudStatusText as cloudStatusTextOf, startupSyncMessage as startupSyncMessageOf } from "../sync/syncTexts";
import { useIcloudSync } from "../sync/useIcloudSync";
import { useEditorImageActions } from "../images/useEditorImageActions";
import { useWorkspaceImageHealth } from "../imageHealth/useWorkspaceImageHealth";

/** Setters of the sidebar search, installed by it when it mounts (hooks composed earlier use them). */
export interface SearchSetters {
  setSearch?: (text: string) => void;
  setSearchResults?: SearchResultsUpdater;
}

function withoutId(set: ReadonlySet<string>, id: string): ReadonlySet<string> {
  if (!set.has(id)) return set;
  const next = new Set(set);
  next.delete(id);
  return next;
}

function pruned(set: ReadonlySet<string>, existing: readonly { id: string }[]): ReadonlySet<string> {
  const ids = new Set(existing.map((item) => item.id));
  for (const id of set) if (!ids.has(id)) return new Set([...set].filter((kept) => ids.has(kept)));
  return set;
}

export function AppRoot() {
  const ws = useWorkspaceState();
  const { settings, setSettings, setSaveStatus, setSaveError, currentPage, currentPageSource, saveStatus, pages, pageOrder,
    trashedPages, trashedFolders, folders } = ws;

  const markVaultReconnect = useCallback(
    (error: BackendError) => {
      if (!isVaultUnreachableError(error)) return;
      setSaveStatus("error");
      setSaveError(error.message);
    },
    [setSaveStatus, setSaveError],
  );

  const searchSettersRef = useRef<SearchSetters>({});
  const setSearch = useCallback((text: string) => searchSettersRef.current.setSearch?.(text), []);
  const updateSearchResults = useCallback<SearchResultsUpdater>((update) => searchSettersRef.current.setSearchResults?.(update), []);

  // 2. The save indicator.
  const indicator = useSaveIndicator({ currentPage, currentPageSource, saveStatus, setSaveError, markVaultReconnect });

  // 3. Theme and zoom (the theme's dialog flag: every dialog but the update dialog).
  const isAnyModalOpenForTheme =
    ws.hasOnboarded === false || ws.isInfoOpen || ws.trashPurgeTarget !== null || ws.isSettingsOpen ||
    ws.isImageHealthOpen || ws.versionHistoryPageId !== null || ws.saveConflict !== null;
  const { isMac, pageWidthTransitionReady } = useThemeSync(settings.theme, isAnyModalOpenForTheme);
  const zoom = useWebviewZoom(ws.appContainerRef);

  // 4. The page session, with the save pipeline and conflict resolution inside.
  const listFunctions = useRef<{
    refreshActiveLists: () => Promise<void>;
    refreshTrashLists: () => Promise<void>;
    refreshAllLists: (options?: RefreshAllOptions) => Promise<void>;
  }>({ refreshActiveLists: async () => {}, refreshTrashLists: async () => {}, refreshAllLists: async () => {} });
  const refreshLists = useCallback(() => listFunctions.current.refreshActiveLists(), []);
  const refreshAllLists = useCallback((options?: RefreshAllOptions) => listFunctions.current.refreshAllLists(options), []);

  const rehydrateActiveEditorContent = useCallback(
    (pageId: string, content: unknown, options: ReplaceDocumentOptions) => {
      const handle = ws.pageEditorRef.current;
      if (!handle || handle.getPageId() !== pageId) return false;
      return handle.replaceDocumentContent(content, options);
    },
    [ws.pageEditorRef],
  );

  const core = useSavePipeline(ws, indicator, markVaultReconnect, updateSearchResults);
  const session = usePageSession(ws, core, { markVaultReconnect, updateSearchResults, rehydrateActiveEditorContent, refreshLists });
  const conflictResolution = useSaveConflictResolution(ws, {
    loadActivePageById: session.loadActivePageById,
    refreshLists,
    markVaultReconnect,
  });

  const { setSyncModifiedNotes } = ws;
  const sessionSelectPage = session.handleSelectPage;
  const handleSelectPage = useCallback(
    (id: string) => {
      setSyncModifiedNotes((notes) => withoutId(notes, id));
      return sessionSelectPage(id);
    },
    [setSyncModifiedNotes, sessionSelectPage],
  );

  const saveBeforeRestart = useCallback(() => core.saveNow(true), [core]);
  // The restart waits for a write in flight and its follow-up too, and learns whether edits stayed unsaved.
  const updater = useUpdater({ autoCheckForUpdates: settings.autoCheckForUpdates, saveBeforeRestart: core.flush });
  const updateDialog = useUpdateDialogSlot(updater);
  // Quitting writes the open page's pending change first.
  useQuitFlush(core.flush);

  // 10. The vault loader and the integrity scan.
  const integrity = useIntegrityScan(ws, markVaultReconnect);
  const loader = useVaultLoader(ws, { markVaultReconnect, scanVaultIntegrity: integrity.scanVaultIntegrity });
  listFunctions.current = loader;

  // 11. Listeners for other windows' saves and for titles filled in by metadata hydration.
  usePageSavedListener(ws, session.applyActivePageResponse);
  const handlePageMetadataReady = loader.handlePageMetadataReady;
  useEffect(() => {
    if (!hasNativeBridge()) return;
    return listenUntilTeardown<PageSummary & { generation?: number }>("page-metadata-ready", (event) =>
      handlePageMetadataReady(event.payload),
    );
  }, [handlePageMetadataReady]);

  // The onboarding flag: any failure counts as done, so a broken check never blocks the workspace.
  const { setHasOnboarded } = ws;
  useEffect(() => {
    invoke<boolean>("has_completed_onboarding").then(
      (done) => setHasOnboarded(typeof done === "boolean" ? done : true),
      () => setHasOnboarded(true),
    );
  }, [setHasOnboarded]);

  // Only stable setters and refs are used.
  const clearActivePageSelection = useCallback(() => clearOpenPage(ws), []);

  // Effects of the controller's own state.
  useEffect(() => {
    saveSettings(settings);
    void syncMenuSettings(settings);
  }, [settings]);

  const openPageId = currentPage?.id ?? null;
  useEffect(() => {
    if (openPageId) setSyncModifiedNotes((notes) => withoutId(notes, openPageId));
  }, [openPageId, setSyncModifiedNotes]);

  useEffect(() => {
    if (openPageId && currentPageSource === "active") storeLastOpenedPageId(openPageId);
  }, [openPageId, currentPageSource]);

  const { remoteUpdatePending, setRemoteUpdatePending, setIsApplyingRemoteUpdate } = ws;
  useEffect(() => {
    if (!remoteUpdatePending) return;
    if (!openPageId || currentPageSource !== "active" || remoteUpdatePending.noteId !== openPageId) {
      setRemoteUpdatePending(null);
      setIsApplyingRemoteUpdate(false);
    }
  }, [remoteUpdatePending, openPageId, currentPageSource, setRemoteUpdatePending, setIsApplyingRemoteUpdate]);

  const { setCurrentPageSource } = ws;
  useEffect(() => {
    if (openPageId === null) setCurrentPageSource(null);
  }, [openPageId, setCurrentPageSource]);

  useEffect(() => {
    if (!openPageId || currentPageSource !== "active") return;
    if (ws.pendingCreatedPageIdRef.current === openPageId) {
      if (pages.some((page) => page.id === openPageId)) ws.pendingCreatedPageIdRef.current = null;
      return;
    }
    if (!pages.some((page) => page.id === openPageId)) clearActivePageSelection();
  }, [openPageId, currentPageSource, pages, clearActivePageSelection, ws.pendingCreatedPageIdRef]);

  useEffect(() => {
    if (!openPageId || currentPageSource !== "trash") return;
    if (!trashedPages.some((page) => page.id === openPageId)) clearActivePageSelection();
  }, [openPageId, currentPageSource, trashedPages, clearActivePageSelection]);

  const { icloudSyncEnabled, icloudSyncAvailable, lastSyncedAt, setLastSyncedNowTick, setLastSyncedAt, setCloudSyncState,
    setIsCloudManualChecking, setIsCloudRefreshSpinning } = ws;
  useEffect(() => {
    if (!icloudSyncEnabled || !lastSyncedAt) return;
    const timer = setInterval(() => setLastSyncedNowTick(Date.now()), RELATIVE_TIME_TICK_MS);
    return () => clearInterval(timer);
  }, [icloudSyncEnabled, lastSyncedAt, setLastSyncedNowTick]);

  useEffect(() => {
    if (!icloudSyncEnabled) {
      setCloudSyncState("idle");
      setIsCloudManualChecking(false);
      setIsCloudRefreshSpinning(false);
    } else if (!icloudSyncAvailable) setCloudSyncState("offline");
    else setCloudSyncState((state) => (state === "offline" ? "idle" : state));
  }, [icloudSyncEnabled, icloudSyncAvailable, setCloudSyncState, setIsCloudManualChecking, setIsCloudRefreshSpinning]);

  useEffect(() => {
    const previous = ws.previousSaveStatusRef.current;
    ws.previousSaveStatusRef.current = saveStatus;
    if (previous === "saving" && saveStatus === "saved" && openPageId && ws.icloudSyncEnabledRef.current) {
      setLastSyncedAt(new Date());
      setLastSyncedNowTick(Date.now());
    }
  }, [saveStatus, openPageId, setLastSyncedAt, setLastSyncedNowTick, ws.previousSaveStatusRef, ws.icloudSyncEnabledRef]);

  const { setExpandedFolderIds, setExpandedTrashFolderIds } = ws;
  useEffect(() => setExpandedFolderIds((ids) => pruned(ids, folders)), [folders, setExpandedFolderIds]);
  useEffect(() => setExpandedTrashFolderIds((ids) => pruned(ids, trashedFolders)), [trashedFolders, setExpandedTrashFolderIds]);

  // A draft row that appears gets focus with its text selected.
  const { isCreatingFolder, renamingFolderId, renamingPageId } = ws;
  useEffect(() => {
    const input = isCreatingFolder
      ? ws.folderDraftRef
      : renamingFolderId !== null
        ? ws.folderRenameRef
        : renamingPageId !== null
          ? ws.pageRenameRef
          : null;
    if (!input) return;
    const timer = setTimeout(() => {
      input.current?.focus();
      input.current?.select();
    }, 0);
    return () => clearTimeout(timer);
  }, [isCreatingFolder, renamingFolderId, renamingPageId, ws.folderDraftRef, ws.folderRenameRef, ws.pageRenameRef]);

  // Derived values.
  const hasVault = ws.vaultRoot !== null;
  const isVaultModalOpen = ws.hasOnboarded === false;
  const isAnyModalOpen =
    isVaultModalOpen ||
    ws.isInfoOpen ||
    ws.trashPurgeTarget !== null ||
    ws.isSettingsOpen ||
    ws.isImageHealthOpen ||
    ws.versionHistoryPageId !== null ||
    ws.saveConflict !== null;
  const isViewingTrashedPage = currentPageSource === "trash";
  const editorPageWidth = resolvePageWidth(currentPage, settings.defaultPageWidth);

  const rootPages = useMemo(() => buildRootPages(pages, pageOrder), [pages, pageOrder]);
  const pagesByFolder = useMemo(() => buildPagesByFolder(pages, pageOrder), [pages, pageOrder]);
  const trashedFolderIds = useMemo(() => new Set(trashedFolders.map((folder) => folder.id)), [trashedFolders]);
  const trashedPagesByFolder = useMemo(() => groupTrashedPagesByFolder(trashedPages, trashedFolderIds), [trashedPages, trashedFolderIds]);
  const rootTrashedPages = useMemo(() => selectRootTrashedPages(trashedPages, trashedFolderIds), [trashedPages, trashedFolderIds]);

  const cloudStatusText = cloudStatusTextOf({
    isVaultHydrating: loader.isVaultHydrating, syncEnabled: ws.icloudSyncEnabled, isManualChecking: ws.isCloudManualChecking,
    cloudSyncState: ws.cloudSyncState,
  });
  const startupSyncMessage = startupSyncMessageOf(loader.isVaultHydrating, ws.icloudSyncProgress);
  const lastSyncedLabel = formatRelativeTime(ws.lastSyncedAt, ws.lastSyncedNowTick);

  const { setSidebarOpen } = ws;
  const handleToggleSidebar = useCallback(() => {
    if (!isAnyModalOpen) setSidebarOpen((open) => !open);
  }, [isAnyModalOpen, setSidebarOpen]);

  const disableSpellcheck = useCallback(() => setSettings((s) => ({ ...s, spellcheckEnabled: false })), [setSettings]);

  const dialogActions = useDialogActions({ ws, session, conflictResolution, refreshLists });

  // The settings dialog shows the last export's outcome from here; print shares its in-flight mark.
  const exportState = useExportState();
  // The export hooks come after the sidebar, which they need; the row menus reach them through a
  // ref, so this record changes (and the rows re-render) only when an export starts or ends.
  const exportActionsRef = useRef<{ page: (pageId: string) => void; all: () => void; print: (pageId: string) => void } | null>(null);
  const externalRowActions = useMemo(
    () => ({
      onOpenInNewWindow: openInNewWindow,
      isExportingMarkdown: exportState.isExportingMarkdown,
      onExportMarkdown: (pageId: string) => exportActionsRef.current?.page(pageId),
      onExportAllMarkdown: () => exportActionsRef.current?.all(),
      onPrintPage: (pageId: string) => exportActionsRef.current?.print(pageId),
    }),
    [exportState.isExportingMarkdown],
  );

  // 12. Sync through the sync folder, and the settings dialog that switches it.
  const sync = useIcloudSync({
    ws, saveNow: core.saveNow, refreshActiveLists: loader.refreshActiveLists, refreshTrashLists: loader.refreshTrashLists,
    refreshAllLists: loader.refreshAllLists, markTrashListsStale: loader.markTrashListsStale,
    vaultGenerationRef: loader.vaultGenerationRef, clearActivePageSelection, markVaultReconnect,
    loadActivePageById: session.loadActivePageById,
  });
  const settingsDialog = useSettingsDialog({
    ws, isMac, exportState, onExportAllMarkdown: () => exportActionsRef.current?.all(), sync, lastSyncedLabel,
    saveBeforeReset: core.flush,
  });
  const enableSync = useCallback(() => sync.handleToggleIcloudSync(true), [sync]);

  const closeEditorContextMenu = useCallback(() => ws.pageEditorRef.current?.closeContextMenu(), [ws.pageEditorRef]);
  // 6–8: the row menus, the sidebar's width and search, and the actions they and the dialogs offer.
  const menus = useRowMenus({
    rowMenu: ws.rowMenu as RowMenuState | null,
    setRowMenu: ws.setRowMenu as never,
    setCreateMenuOpen: ws.setCreateMenuOpen,
    setAppMenuOpen: ws.setAppMenuOpen,
    clearEditorContextMenu: closeEditorContextMenu,
  });
  const resize = useSidebarResize(ws.sidebarOpen, ws.appContainerRef);
  const search = useSidebarSearch({
    vaultRoot: ws.vaultRoot,
    hasVault,
    isVaultModalOpen,
    currentPage: ws.currentPage,
    currentPageSource: ws.currentPageSource,
    currentPageRef: ws.currentPageRef,
    pageEditorRef: ws.pageEditorRef,
    pageListRef: ws.pageListRef,
    markVaultReconnect,
    handleSelectPage,
  });
  const { setSearchResults } = search;
  searchSettersRef.current = {
    setSearch: search.setSearch,
    setSearchResults: (update) => setSearchResults((prev) => update(prev)),
  };
  const actions = useWorkspaceActions({
    ws, core, search, closeRowMenu: menus.closeRowMenu, markVaultReconnect, handleSelectPage, refreshLists,
    refreshAllLists: () => refreshAllLists(), rootPages, pagesByFolder,
  });
  // The hover tooltip hides whenever a menu or dialog opens or closes.
  const rowMenu = ws.rowMenu as RowMenuState | null;
  const tooltip = useHoverTooltip(
    `${rowMenu ? `${rowMenu.kind}:${rowMenu.id}` : ""}|${ws.createMenuOpen}|${ws.appMenuOpen}|${isAnyModalOpen}`,
  );
  const { getHoverTooltipTriggerProps } = tooltip;
  const createButtonRef = useRef<HTMLButtonElement | null>(null);

  // 12–13: each region's props.
  const sidebarProps = useSidebarProps({
    ws, session, loader, actions, search, resize, openRowMenu: menus.openRowMenu, getHoverTooltipTriggerProps,
    createButtonRef, handleSelectPage, rootPages, pagesByFolder, trashedPagesByFolder, rootTrashedPages, cloudStatusText,
    onCloudManualRefresh: sync.handleManualIcloudRefresh,
  });
  const imageHealth = useWorkspaceImageHealth({ ws, core, session, markVaultReconnect, refreshLists });
  const menuProps = useMenuHandlers({
    ws, session, actions, menus, createButtonRef, markVaultReconnect, external: externalRowActions, imageHealth,
  });
  const bannerProps = useBannerProps({ ws, trash: actions.trash, getHoverTooltipTriggerProps, sync });
  const modalProps = useDialogProps({
    ws, session, conflictResolution, trash: actions.trash, getHoverTooltipTriggerProps, handleSelectPage, refreshLists,
    dialogActions, imageHealth, renderSettings: settingsDialog.renderSettings, syncAvailable: ws.icloudSyncAvailable,
    onEnableSync: enableSync, ...updateDialog,
  });
  const editorPaneProps = useEditorPaneProps({
    ws, session, indicator, isMac, isAnyModalOpen, isVaultModalOpen, editorPageWidth, onToggleSidebar: handleToggleSidebar,
    onDisableSpellcheck: disableSpellcheck, onBack: clearActivePageSelection,
  });

  const pagesCountRef = useRef(0);
  pagesCountRef.current = pages.length;
  const renderCountRef = useRef(0);
  renderCountRef.current += 1;
  const loadingRef = useRef(true);
  loadingRef.current = ws.vaultRoot === null || loader.isVaultHydrating;
  // The frame element carries a few controls, for scripts driving the window.
  const exposeControls = useCallback(
    (element: HTMLDivElement | null) => {
      ws.appContainerRef.current = element;
      if (element) (element as HTMLDivElement & { workspaceControls?: unknown }).workspaceControls = {
        refreshAllLists,
        handleSelectPage,
        isWriteInFlight: core.isWriteInFlight,
        saveNow: () => core.saveNow(true),
        pageCount: () => pagesCountRef.current,
        renderCount: () => renderCountRef.current,
        isLoading: () => loadingRef.current,
      };
    },
    [ws.appContainerRef, refreshAllLists, handleSelectPage, core],
  );

  // 14. The frame: Escape, focus, the menu's events and keys, the global new note and reopening
  // the last note.
  const { setIsSettingsOpen, setSettingsClosing } = ws;
  const { handleNewPage } = actions.creation;
  const { startCreateFolder } = actions.folderActions;
  const { closeTransientMenus, closeRowMenu } = menus;
  const { clearDragInteractionState } = actions.dnd;
  const { forceStopSidebarResize } = resize;
  const { openCreatedPage } = actions;
  const markdownExport = useMarkdownExport({
    hasVault, exportState, pages, folders, currentPageRef: ws.currentPageRef as never, currentPageSourceRef: ws.currentPageSourceRef,
    isDirtyRef: ws.isDirtyRef, saveNow: saveBeforeRestart, overwriteExisting: settings.exportOverwriteExisting, setSaveStatus,
    setSaveError, markVaultReconnect,
  });
  const { handleExportPagePdf } = usePdfExport({
    hasVault, exportState, settings, currentPageRef: ws.currentPageRef as never, currentPageSourceRef: ws.currentPageSourceRef,
    isDirtyRef: ws.isDirtyRef, saveNow: saveBeforeRestart, setSaveStatus, setSaveError, markVaultReconnect,
  });
  exportActionsRef.current = {
    page: markdownExport.handleExportPageMarkdown, all: markdownExport.handleExportAllMarkdown, print: handleExportPagePdf,
  };
  const saveManually = useCallback(() => core.saveNow(true, "manual"), [core]);
  const markdownImport = useMarkdownImport({
    hasVault, isDirtyRef: ws.isDirtyRef, saveNow: saveManually, closeRowMenu, markVaultReconnect,
    showTransientEditorError: indicator.showTransientEditorError, openImportedPage: openCreatedPage as never,
    pendingCreatedPageIdRef: ws.pendingCreatedPageIdRef, setSearch, refreshLists, sanitizePageForWrite,
    icloudSyncEnabledRef: ws.icloudSyncEnabledRef, recentLocalWriteAtRef: ws.recentLocalWriteAtRef,
  });
  const openSidebar = useCallback(() => setSidebarOpen(true), [setSidebarOpen]);
  const openSettings = useCallback(() => setIsSettingsOpen(true), [setIsSettingsOpen]);
  const handleFormatMenuCommand = useCallback((command: string) => formatMenuCommand(() => ws.pageEditorRef.current, command), [ws.pageEditorRef]);
  const { closeSettings } = useEscapeKey({
    isOnboardingOpen: isVaultModalOpen,
    hasSaveConflict: ws.saveConflict !== null,
    dismissSaveConflict: dialogActions.onDismissSaveConflict,
    isVersionHistoryOpen: ws.versionHistoryPageId !== null,
    closeVersionHistory: session.closeVersionHistory,
    isImageHealthOpen: ws.isImageHealthOpen,
    closeImageHealth: dialogActions.onCloseImageHealth,
    isPermanentDeleteOpen: ws.trashPurgeTarget !== null,
    cancelPermanentDelete: dialogActions.onCancelTrashPurge,
    isSettingsOpen: ws.isSettingsOpen,
    isSettingsClosing: ws.settingsClosing,
    closeSettingsInnerDialog: settingsDialog.closeInnerDialog,
    setSettingsClosing,
    setSettingsOpen: setIsSettingsOpen,
    closeTransientMenus,
    clearDragInteractionState,
    forceStopSidebarResize,
  });
  settingsDialog.setCloseSettings(closeSettings);
  useOnboardingCloses({
    isOnboardingOpen: isVaultModalOpen,
    closeTransientMenus,
    closeInfo: dialogActions.onCloseInfo,
    closeSettingsNow: () => {
      setIsSettingsOpen(false);
      setSettingsClosing(false);
    },
    closeImageHealth: dialogActions.onCloseImageHealth,
    closeVersionHistory: session.closeVersionHistory,
    dismissSaveConflict: dialogActions.onDismissSaveConflict,
    cancelCreateFolder: actions.folderActions.cancelCreateFolder,
    cancelPermanentDelete: dialogActions.onCancelTrashPurge,
    closeSearch: search.closeSearch,
  });
  const { isWindowActive } = useWindowFocus({
    isSidebarOpen: ws.sidebarOpen, closeTransientMenus, clearDragInteractionState, forceStopSidebarResize,
  });
  const isMenuBlocked = isVaultModalOpen || ws.isInfoOpen || ws.isSettingsOpen || ws.trashPurgeTarget !== null;
  const updateSettings = useCallback((update: (s: typeof settings) => typeof settings) => setSettings(update), [setSettings]);
  const imageActions = useEditorImageActions(ws.pageEditorRef);
  useMenuBindings({
    hasVault,
    openPage: currentPage && currentPageSource ? { id: currentPage.id, source: currentPageSource, isDirty: ws.isDirty } : null,
    closeTransientMenus,
    handleNewPage,
    openSidebar,
    startCreateFolder,
    saveNow: core.saveNow as never,
    handleImportMarkdown: markdownImport.handleImportMarkdown,
    handleExportPageMarkdown: markdownExport.handleExportPageMarkdown,
    handleExportPagePdf,
    handleExportAllMarkdown: markdownExport.handleExportAllMarkdown,
    handleCheckForUpdates: updater.handleCheckForUpdates,
    openSettings,
    adjustZoomScale: zoom.adjustZoomScale,
    resetZoomScale: zoom.resetZoomScale,
    handleFormatMenuCommand,
    updateSettings,
    isMac,
    isOnboardingOpen: isVaultModalOpen,
    isTrashedPageOpen: isViewingTrashedPage,
    toggleSidebar: handleToggleSidebar,
    getSelectedImageFigurePos: () => ws.pageEditorRef.current?.getSelectedImageFigurePos() ?? null,
    copyImageFigureAtPos: imageActions.copyImageFigureAtPos,
    isMenuBlocked,
    isMenuCheckUpdatesBlocked: isVaultModalOpen,
    onInsertImage: imageActions.handleInsertImage,
    onInsertDroppedImagePaths: imageActions.handleInsertDroppedImagePaths,
  });
  const { isSidebarTransitionSuppressed } = useGlobalNewNote({
    hasVault, isAnyModalOpen, isSidebarOpen: ws.sidebarOpen, setSidebarOpen, closeTransientMenus, handleNewPage,
  });
  const activePageIds = useMemo(() => pages.map((page) => page.id), [pages]);
  useReopenLastNote({
    vaultRoot: ws.vaultRoot,
    isVaultHydrating: loader.isVaultHydrating,
    hasOpenPage: currentPage !== null,
    reopenLastNote: settings.reopenLastNote,
    activePageIds,
    openPage: session.handleRestoreStartupPageSelection,
  });

  // Every listener above is in place once this runs (effects run in order, children first):
  // only now may the host deliver the events it queued.
  useEffect(() => markReady(), []);

  return (
    <>
      <AppContainer
        appContainerRef={exposeControls}
        isSidebarCollapsed={!ws.sidebarOpen}
        isWindowActive={isWindowActive}
        isAnyModalOpen={isAnyModalOpen}
        isSettingsOpen={ws.isSettingsOpen}
        isSidebarResizing={resize.isSidebarResizing}
        isSidebarTransitionSuppressed={isSidebarTransitionSuppressed}
        isMac={isMac}
        macTopbarProps={null}
        isSidebarVisible={ws.sidebarOpen}
        sidebarContent={<Sidebar {...sidebarProps.sidebar} />}
        sidebarGutter={<SidebarGutter {...sidebarProps.gutter} />}
        mainPanel={
          <MainPanel
            editorPageWidth={editorPageWidth}
            pageWidthTransitionReady={pageWidthTransitionReady}
            banners={
              <>
                <StartupWarningBanner text={sync.startupWarning} onDismiss={sync.dismissStartupWarning} />
                <BannerStack {...bannerProps} />
              </>
            }
            workspaceProps={editorPaneProps}
          />
        }
        floatingLayers={
          <>
            <>
              <CreateMenu {...menuProps.createMenu} />
              <RowContextMenu {...menuProps.rowContextMenu} />
              <HoverTooltip tooltip={tooltip.hoverTooltip} />
            </>
            <ModalHost {...modalProps} />
          </>
        }
      />
      {startupSyncMessage && <div className="startup-sync-message">{startupSyncMessage}</div>}
    </>
  );
}
