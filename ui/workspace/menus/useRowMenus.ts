import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { submenuAnchorFromRect, type SubmenuAnchor } from "./placement";

export type RowMenuKind = "page" | "folder" | "sidebar" | "trash" | "trash-page" | "trash-folder";

export interface RowMenuState {
  kind: RowMenuKind;
  id: string;
  folderId?: string;
  x: number;
  y: number;
}

export const TRASH_MENU_ID = "__trash__";
export const MOVE_TO_SUBMENU_CLOSE_MS = 120;

export interface UseRowMenusOptions {
  rowMenu: RowMenuState | null;
  setRowMenu: Dispatch<SetStateAction<RowMenuState | null>>;
  setCreateMenuOpen: Dispatch<SetStateAction<boolean>>;
  setAppMenuOpen?: Dispatch<SetStateAction<boolean>>;
  /** Closes the editor's own context menu, when there is one. */
  clearEditorContextMenu?: () => void;
}

/** Opening, closing and the move-to submenu of the sidebar's context menus. */
export function useRowMenus({ rowMenu, setRowMenu, setCreateMenuOpen, setAppMenuOpen, clearEditorContextMenu }: UseRowMenusOptions) {
  const [moveToSubmenuAnchor, setMoveToSubmenuAnchor] = useState<SubmenuAnchor | null>(null);
  const closeTimer = useRef<number | undefined>(undefined);
  const editorMenuRef = useRef(clearEditorContextMenu);
  editorMenuRef.current = clearEditorContextMenu;

  const clearMoveToSubmenuCloseTimer = useCallback(() => {
    window.clearTimeout(closeTimer.current);
    closeTimer.current = undefined;
  }, []);

  const closeMoveToSubmenu = useCallback(() => {
    clearMoveToSubmenuCloseTimer();
    setMoveToSubmenuAnchor(null);
  }, [clearMoveToSubmenuCloseTimer]);

  const scheduleMoveToSubmenuClose = useCallback(() => {
    clearMoveToSubmenuCloseTimer();
    closeTimer.current = window.setTimeout(() => {
      closeTimer.current = undefined;
      setMoveToSubmenuAnchor(null);
    }, MOVE_TO_SUBMENU_CLOSE_MS);
  }, [clearMoveToSubmenuCloseTimer]);

  const openMoveToSubmenuFromElement = useCallback(
    (element: Element) => {
      clearMoveToSubmenuCloseTimer();
      const next = submenuAnchorFromRect(element.getBoundingClientRect());
      setMoveToSubmenuAnchor((prev) =>
        prev && prev.left === next.left && prev.right === next.right && prev.top === next.top ? prev : next,
      );
    },
    [clearMoveToSubmenuCloseTimer],
  );

  const openRowMenu = useCallback(
    (kind: RowMenuKind, id: string, x: number, y: number, folderId?: string) => {
      editorMenuRef.current?.();
      closeMoveToSubmenu();
      setRowMenu(folderId ? { kind, id, folderId, x, y } : { kind, id, x, y });
    },
    [closeMoveToSubmenu, setRowMenu],
  );

  const closeRowMenu = useCallback(() => {
    closeMoveToSubmenu();
    setRowMenu(null);
  }, [closeMoveToSubmenu, setRowMenu]);

  const closeTransientMenus = useCallback(() => {
    setRowMenu(null);
    setCreateMenuOpen(false);
    setAppMenuOpen?.(false);
    editorMenuRef.current?.();
    closeMoveToSubmenu();
  }, [closeMoveToSubmenu, setAppMenuOpen, setCreateMenuOpen, setRowMenu]);

  // The submenu belongs to a page's menu only.
  const kind = rowMenu?.kind;
  useEffect(() => {
    if (kind !== "page") closeMoveToSubmenu();
  }, [kind, rowMenu?.id, closeMoveToSubmenu]);

  useEffect(() => clearMoveToSubmenuCloseTimer, [clearMoveToSubmenuCloseTimer]);

  return {
    openRowMenu,
    closeRowMenu,
    closeTransientMenus,
    moveToSubmenuAnchor,
    openMoveToSubmenuFromElement,
    scheduleMoveToSubmenuClose,
    clearMoveToSubmenuCloseTimer,
    closeMoveToSubmenu,
  };
}
