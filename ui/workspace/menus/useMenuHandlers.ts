// The menus region's wiring: what the create menu and the row context menus do, joined to the
// workspace's actions and dialogs.
import { useCallback, useRef, type RefObject } from "react";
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
  const { ws, session, menus } = deps;
  const { trash, creation, rename, folderActions, moveTo, isSidebarBusy } = deps.actions;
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
  const showVersionHistory = useCallback(
    (pageId: string) => {
      const summary = ws.pages.find((page) => page.id === pageId);
      ws.setVersionHistoryPageId(pageId);
      ws.setVersionHistoryPageTitle(summary?.title ?? "");
      void session.loadPageVersionsFor(pageId);
    },
    [ws.pages, session.loadPageVersionsFor],
  );

  const rowMenu = ws.rowMenu as RowMenuState | null;
  const ext = deps.external ?? {};
  const rowMenuPage = rowMenu?.kind === "page" ? ws.pages.find((page) => page.id === rowMenu.id) : undefined;

  const createMenu: CreateMenuProps = {
    open: ws.createMenuOpen,
    anchorElement: deps.createButtonRef.current,
    onNewPage: () => void creation.handleNewPage(),
    onNewFolder: folderActions.startCreateFolder,
    onClose: () => ws.setCreateMenuOpen(false),
  };

  const rowContextMenu: RowContextMenuProps = {
    rowMenu,
    isTrashMutating: isSidebarBusy,
    isExportingMarkdown: ext.isExportingMarkdown ?? false,
    hasVault,
    pageCount: ws.pages.length,
    trashedItemCount: ws.trashedPages.length + ws.trashedFolders.length,
    currentFolderId: rowMenuPage?.folderId ? rowMenuPage.folderId : null,
    folders: ws.folders,
    moveToSubmenuAnchor: menus.moveToSubmenuAnchor,
    onClose: menus.closeRowMenu,
    openMoveToSubmenuFromElement: menus.openMoveToSubmenuFromElement,
    scheduleMoveToSubmenuClose: menus.scheduleMoveToSubmenuClose,
    clearMoveToSubmenuCloseTimer: menus.clearMoveToSubmenuCloseTimer,
    closeMoveToSubmenu: menus.closeMoveToSubmenu,
    onOpenInNewWindow: ext.onOpenInNewWindow ?? noop,
    onRenamePage: rename.startRenamePage,
    onDuplicatePage: (id) => void creation.handleDuplicatePage(id),
    onShowVersionHistory: showVersionHistory,
    onShowInfo: (id) => void showInfo(id),
    onExportMarkdown: ext.onExportMarkdown ?? noop,
    onPrintPage: ext.onPrintPage ?? noop,
    onMoveToFolder: (id, folderId) => void moveTo.handleMoveToFolder(id, folderId),
    onMoveToNewFolder: (id) => void moveTo.handleMoveToNewGroup(id),
    onTrashPage: (id) => void trash.handleTrashPageById(id),
    onRenameFolder: folderActions.startRenameFolder,
    onTrashFolder: (id) => void trash.handleTrashFolderById(id),
    onCreatePage: () => void creation.handleNewPage(),
    onCreateFolder: folderActions.startCreateFolder,
    onExportAllMarkdown: ext.onExportAllMarkdown ?? noop,
    onOpenImageHealth: () => {
      ws.setIsImageHealthOpen(true);
      latest.current.imageHealth?.onRescan();
    },
    onRestoreAll: () => void trash.handleRestoreAll(),
    onEmptyTrash: () => void trash.requestPermanentDelete({ kind: "all" }),
    onRestorePage: (id) => void trash.handleRestorePage(id),
    onDeleteTrashedPage: (id) => void trash.requestPermanentDelete({ kind: "single", entity: "page", id }),
    onRestoreFolder: (id) => void trash.handleRestoreFolder(id),
    onDeleteTrashedFolder: (id) => void trash.requestPermanentDelete({ kind: "single", entity: "folder", id }),
  };

  return { createMenu, rowContextMenu };
}
