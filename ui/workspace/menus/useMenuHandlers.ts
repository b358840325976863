// The menus region's wiring: what the create menu and the row context menus do, joined to the
// workspace's actions and dialogs.
import { useCallback, useMemo, useRef, type RefObject } from "react";
import { normalizeDocument } from "../../editor";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import type { WorkspaceActions } from "../actions/useWorkspaceActions";
import type { ReadPageResponse } from "../controller/types";
import type { PageSession } from "../controller/usePageSession";
import type { WorkspaceState } from "../controller/workspaceState";
import type { ImageHealthFlow } from "../dialogs/ImageHealthModal";
import type { CreateMenuProps } from "./CreateMenu";
import type { RowContextMenuProps } from "./RowContextMenu";
import type { RowMenuState, useRowMenus } from "./useRowMenus";
import "./menus.css";

/** Actions of other areas the row menus offer (export, print, a page in its own window). */
export interface ExternalRowActions {
  isExportingMarkdown?: boolean;
  onOpenInNewWindow?: (pageId: string) => void;
  onExportMarkdown?: (pageId: string) => void;
  onPrintPage?: (pageId: string) => void;
  onExportAllMarkdown?: () => void;
}

export interface MenuHandlersDeps {
  ws: WorkspaceState;
  session: PageSession;
  actions: WorkspaceActions;
  menus: ReturnType<typeof useRowMenus>;
  createButtonRef: RefObject<HTMLButtonElement | null>;
  markVaultReconnect: (error: BackendError) => void;
  imageHealth?: ImageHealthFlow;
  external?: ExternalRowActions;
}

const noop = () => {};

export function useMenuHandlers(deps: MenuHandlersDeps): { createMenu: CreateMenuProps; rowContextMenu: RowContextMenuProps } {
  const { ws, menus } = deps;
  const { isSidebarBusy } = deps.actions;
  const latest = useRef(deps);
  latest.current = deps;
  const hasVault = ws.vaultRoot !== null;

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
  const showVersionHistory = useCallback((pageId: string) => {
    const { ws: state, session: pages } = latest.current;
    const summary = state.pages.find((page) => page.id === pageId);
    state.setVersionHistoryPageId(pageId);
    state.setVersionHistoryPageTitle(summary?.title ?? "");
    void pages.loadPageVersionsFor(pageId);
  }, []);

  const rowMenu = ws.rowMenu as RowMenuState | null;
  const ext = deps.external ?? {};
  const rowMenuPage = rowMenu?.kind === "page" ? ws.pages.find((page) => page.id === rowMenu.id) : undefined;

  // The menus are memoised and the controller renders on every keystroke in the page: the
  // bundles change only with what the menus show, and the actions read the newest inputs.
  const actions = useMemo(() => {
    const act = () => latest.current.actions;
    return {
      onNewPage: () => void act().creation.handleNewPage(),
      onNewFolder: () => act().folderActions.startCreateFolder(),
      onCloseCreateMenu: () => latest.current.ws.setCreateMenuOpen(false),
      onOpenInNewWindow: (id: string) => (latest.current.external?.onOpenInNewWindow ?? noop)(id),
      onRenamePage: (id: string) => act().rename.startRenamePage(id),
      onDuplicatePage: (id: string) => void act().creation.handleDuplicatePage(id),
      onShowInfo: (id: string) => void showInfo(id),
      onExportMarkdown: (id: string) => (latest.current.external?.onExportMarkdown ?? noop)(id),
      onPrintPage: (id: string) => (latest.current.external?.onPrintPage ?? noop)(id),
      onMoveToFolder: (id: string, folderId: string | null) => void act().moveTo.handleMoveToFolder(id, folderId),
      onMoveToNewFolder: (id: string) => void act().moveTo.handleMoveToNewGroup(id),
      onTrashPage: (id: string) => void act().trash.handleTrashPageById(id),
      onRenameFolder: (id: string) => act().folderActions.startRenameFolder(id),
      onTrashFolder: (id: string) => void act().trash.handleTrashFolderById(id),
      onCreatePage: () => void act().creation.handleNewPage(),
      onCreateFolder: () => act().folderActions.startCreateFolder(),
      onExportAllMarkdown: () => (latest.current.external?.onExportAllMarkdown ?? noop)(),
      onOpenImageHealth: () => {
        latest.current.ws.setIsImageHealthOpen(true);
        latest.current.imageHealth?.onRescan();
      },
      onRestoreAll: () => void act().trash.handleRestoreAll(),
      onEmptyTrash: () => void act().trash.requestPermanentDelete({ kind: "all" }),
      onRestorePage: (id: string) => void act().trash.handleRestorePage(id),
      onDeleteTrashedPage: (id: string) => void act().trash.requestPermanentDelete({ kind: "single", entity: "page", id }),
      onRestoreFolder: (id: string) => void act().trash.handleRestoreFolder(id),
      onDeleteTrashedFolder: (id: string) => void act().trash.requestPermanentDelete({ kind: "single", entity: "folder", id }),
    };
  }, [showInfo]);

  const createMenuOpen = ws.createMenuOpen;
  const createMenu: CreateMenuProps = useMemo(
    () => ({
      open: createMenuOpen,
      anchorElement: latest.current.createButtonRef.current,
      onNewPage: actions.onNewPage,
      onNewFolder: actions.onNewFolder,
      onClose: actions.onCloseCreateMenu,
    }),
    [createMenuOpen, actions],
  );

  const isExportingMarkdown = ext.isExportingMarkdown ?? false;
  const pageCount = ws.pages.length;
  const trashedItemCount = ws.trashedPages.length + ws.trashedFolders.length;
  const currentFolderId = rowMenuPage?.folderId ? rowMenuPage.folderId : null;
  const { folders } = ws;
  const { moveToSubmenuAnchor, closeRowMenu, openMoveToSubmenuFromElement, scheduleMoveToSubmenuClose, clearMoveToSubmenuCloseTimer,
    closeMoveToSubmenu } = menus;
  const rowContextMenu: RowContextMenuProps = useMemo(
    () => ({
      rowMenu,
      isTrashMutating: isSidebarBusy,
      isExportingMarkdown,
      hasVault,
      pageCount,
      trashedItemCount,
      currentFolderId,
      folders,
      moveToSubmenuAnchor,
      onClose: closeRowMenu,
      openMoveToSubmenuFromElement,
      scheduleMoveToSubmenuClose,
      clearMoveToSubmenuCloseTimer,
      closeMoveToSubmenu,
      onShowVersionHistory: showVersionHistory,
      onOpenInNewWindow: actions.onOpenInNewWindow,
      onRenamePage: actions.onRenamePage,
      onDuplicatePage: actions.onDuplicatePage,
      onShowInfo: actions.onShowInfo,
      onExportMarkdown: actions.onExportMarkdown,
      onPrintPage: actions.onPrintPage,
      onMoveToFolder: actions.onMoveToFolder,
      onMoveToNewFolder: actions.onMoveToNewFolder,
      onTrashPage: actions.onTrashPage,
      onRenameFolder: actions.onRenameFolder,
      onTrashFolder: actions.onTrashFolder,
      onCreatePage: actions.onCreatePage,
      onCreateFolder: actions.onCreateFolder,
      onExportAllMarkdown: actions.onExportAllMarkdown,
      onOpenImageHealth: actions.onOpenImageHealth,
      onRestoreAll: actions.onRestoreAll,
      onEmptyTrash: actions.onEmptyTrash,
      onRestorePage: actions.onRestorePage,
      onDeleteTrashedPage: actions.onDeleteTrashedPage,
      onRestoreFolder: actions.onRestoreFolder,
      onDeleteTrashedFolder: actions.onDeleteTrashedFolder,
    }),
    [rowMenu, isSidebarBusy, isExportingMarkdown, hasVault, pageCount, trashedItemCount, currentFolderId, folders, moveToSubmenuAnchor,
      closeRowMenu, openMoveToSubmenuFromElement, scheduleMoveToSubmenuClose, clearMoveToSubmenuCloseTimer, closeMoveToSubmenu,
      showVersionHistory, actions],
  );

  return { createMenu, rowContextMenu };
}
