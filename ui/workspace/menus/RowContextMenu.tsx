import { memo, useCallback, useLayoutEffect, useMemo, useRef, type MouseEvent, type ReactNode } from "react";
import { useFloating } from "@floating-ui/react";
import {
  AppWindow,
  ChevronRight,
  Copy,
  Download,
  FileDown,
  FilePlus,
  Folder,
  FolderInput,
  FolderPlus,
  History,
  House,
  ImageOff,
  Info,
  Pencil,
  Printer,
  RotateCcw,
  Trash,
  Trash2,
  type LucideIcon,
} from "lucide-react";
import { exactPlacement, pointReference } from "./floating";
import { placeMenuInViewport } from "../shared/menuPlacement";
import { placeSubmenu, type SubmenuAnchor } from "./placement";
import { handleMenuKey, useMenuFocus, type MenuFocus } from "./menuKeyboard";
import { newNoteShortcutLabel } from "./shortcutLabels";
import type { RowMenuState } from "./useRowMenus";

export interface MenuFolder {
  id: string;
  name: string;
}

export interface RowContextMenuProps {
  rowMenu: RowMenuState | null;
  isTrashMutating: boolean;
  isExportingMarkdown: boolean;
  hasVault: boolean;
  pageCount: number;
  trashedItemCount: number;
  currentFolderId: string | null;
  folders: readonly MenuFolder[];
  moveToSubmenuAnchor: SubmenuAnchor | null;

  onClose: () => void;
  openMoveToSubmenuFromElement: (element: Element) => void;
  scheduleMoveToSubmenuClose: () => void;
  clearMoveToSubmenuCloseTimer: () => void;
  /** Closes the submenu at once (ArrowLeft in it). */
  closeMoveToSubmenu?: () => void;

  onOpenInNewWindow: (pageId: string) => void;
  onRenamePage: (pageId: string) => void;
  onDuplicatePage: (pageId: string) => void;
  onShowVersionHistory: (pageId: string) => void;
  onShowInfo: (pageId: string) => void;
  onExportMarkdown: (pageId: string) => void;
  onPrintPage: (pageId: string) => void;
  onMoveToFolder: (pageId: string, folderId: string | null) => void;
  onMoveToNewFolder: (pageId: string) => void;
  onTrashPage: (pageId: string) => void;
  onRenameFolder: (folderId: string) => void;
  onTrashFolder: (folderId: string) => void;
  onCreatePage: () => void;
  onCreateFolder: () => void;
  onExportAllMarkdown: () => void;
  onOpenImageHealth: () => void;
  onRestoreAll: () => void;
  onEmptyTrash: () => void;
  onRestorePage: (pageId: string) => void;
  onDeleteTrashedPage: (pageId: string) => void;
  onRestoreFolder: (folderId: string) => void;
  onDeleteTrashedFolder: (folderId: string) => void;
}

export const MENU_ICON_SIZE = 15;

interface ItemProps {
  icon: LucideIcon;
  label: string;
  disabled?: boolean;
  danger?: boolean;
  trashDanger?: boolean;
  selected?: boolean;
  shortcut?: string;
  caret?: boolean;
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  onMouseEnter?: (event: MouseEvent<HTMLButtonElement>) => void;
  onMouseLeave?: () => void;
}

export function MenuItem({ icon: Icon, label, disabled, danger, trashDanger, selected, shortcut, caret, onClick, onMouseEnter, onMouseLeave }: ItemProps) {
  let className = "context-menu-item";
  if (danger) className += " context-menu-item--danger";
  if (trashDanger) className += " context-menu-item--trash-danger";
  if (selected) className += " context-menu-item--selected";
  if (caret) className += " context-menu-item--submenu";
  return (
    <button
      type="button"
      role="menuitem"
      className={className}
      disabled={disabled}
      aria-haspopup={caret ? "menu" : undefined}
      tabIndex={-1}
      onClick={onClick}
      onMouseEnter={(event) => {
        // The pointer and the keyboard share one current item.
        if (!disabled) event.currentTarget.focus({ preventScroll: true });
        onMouseEnter?.(event);
      }}
      onMouseLeave={onMouseLeave}
    >
      <Icon className="context-menu-icon" size={MENU_ICON_SIZE} strokeWidth={1.9} aria-hidden="true" />
      <span className="context-menu-label">{label}</span>
      {shortcut ? <span className="context-menu-shortcut">{shortcut}</span> : null}
      {caret ? <ChevronRight className="context-menu-caret" size={10} strokeWidth={1.8} aria-hidden="true" /> : null}
    </button>
  );
}

export const MenuDivider = () => <div className="context-menu-divider" role="separator" />;

/**
 * A menu surface at a window point, placed with Floating UI after it has been measured. While it
 * is open it owns the keyboard (see menuKeyboard); a submenu leaves that to its parent menu.
 */
export function FloatingMenu({ x, y, className, children, onMouseEnter, onMouseLeave, place, focus = "menu", ownsKeyboard = true, onOpenSubmenu, onCloseSubmenu }: {
  x: number;
  y: number;
  className?: string;
  children: ReactNode;
  onMouseEnter?: () => void;
  onMouseLeave?: () => void;
  place?: (size: { width: number; height: number }, view: { width: number; height: number }) => { x: number; y: number };
  focus?: MenuFocus;
  ownsKeyboard?: boolean;
  onOpenSubmenu?: (item: HTMLElement) => void;
  onCloseSubmenu?: () => void;
}) {
  const middleware = useMemo(
    () => [exactPlacement(place ?? ((size, view) => placeMenuInViewport(x, y, size.width, size.height, view)))],
    [place, x, y],
  );
  const { refs, floatingStyles, isPositioned } = useFloating({
    strategy: "fixed",
    placement: "bottom-start",
    middleware,
    // Placed by left/top: the opening animation owns `transform`, and would otherwise hold the
    // menu at the corner of the window while it runs.
    transform: false,
  });
  useLayoutEffect(() => {
    refs.setPositionReference(pointReference(x, y));
  }, [refs, x, y]);
  const menuRef = useRef<HTMLDivElement | null>(null);
  const setMenu = useCallback(
    (element: HTMLDivElement | null) => {
      menuRef.current = element;
      refs.setFloating(element);
    },
    [refs],
  );
  useMenuFocus(menuRef, isPositioned, focus, ownsKeyboard);
  return (
    <div
      ref={setMenu}
      className={className ? `context-menu ${className}` : "context-menu"}
      role="menu"
      tabIndex={-1}
      // Hidden until measured and placed, so it never shows (or takes a click) at a passing spot.
      style={isPositioned ? floatingStyles : { ...floatingStyles, visibility: "hidden" }}
      onMouseDown={(event) => event.stopPropagation()}
      onMouseEnter={onMouseEnter}
      onMouseLeave={onMouseLeave}
      onKeyDown={(event) => handleMenuKey(event, { onOpenSubmenu, onCloseSubmenu })}
      onContextMenu={(event) => event.preventDefault()}
    >
      {children}
    </div>
  );
}

/** The context menu of sidebar rows and of the empty sidebar, with the "Move to" submenu. */
export const RowContextMenu = memo(function RowContextMenu(props: RowContextMenuProps) {
  const { rowMenu } = props;
  // A submenu opened from the keyboard takes the focus; one opened by hovering leaves it.
  const submenuByKeyboard = useRef(false);
  if (!props.moveToSubmenuAnchor) submenuByKeyboard.current = false;
  if (!rowMenu) return null;
  const openSubmenuByKeyboard = (item: HTMLElement) => {
    submenuByKeyboard.current = true;
    props.openMoveToSubmenuFromElement(item);
  };
  return (
    <div
      className="context-menu-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) props.onClose();
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        if (event.target === event.currentTarget) props.onClose();
      }}
    >
      <FloatingMenu
        key={`${rowMenu.kind}:${rowMenu.id}:${rowMenu.folderId ?? ""}`}
        x={rowMenu.x}
        y={rowMenu.y}
        onOpenSubmenu={rowMenu.kind === "page" && !props.isTrashMutating ? openSubmenuByKeyboard : undefined}
      >
        <MenuItems {...props} rowMenu={rowMenu} />
      </FloatingMenu>
      {rowMenu.kind === "page" && props.moveToSubmenuAnchor ? (
        <MoveToSubmenu
          {...props}
          pageId={rowMenu.id}
          anchor={props.moveToSubmenuAnchor}
          focus={submenuByKeyboard.current ? "first-item" : "none"}
        />
      ) : null}
    </div>
  );
});

function MenuItems(props: RowContextMenuProps & { rowMenu: RowMenuState }) {
  const { rowMenu, isTrashMutating: busy, hasVault } = props;
  const id = rowMenu.id;
  const trashEmpty = props.trashedItemCount === 0;
  // Every choice closes the menu (and its submenu) before its action runs.
  const run = (action: () => void) => {
    props.onClose();
    action();
  };
  switch (rowMenu.kind) {
    case "page":
      return (
        <>
          <MenuItem icon={AppWindow} label="Open in new window" disabled={!hasVault} onClick={() => run(() => props.onOpenInNewWindow(id))} />
          <MenuDivider />
          <MenuItem icon={Pencil} label="Rename" disabled={busy} onClick={() => run(() => props.onRenamePage(id))} />
          <MenuItem icon={Copy} label="Duplicate" disabled={busy} onClick={() => run(() => props.onDuplicatePage(id))} />
          <MenuItem icon={History} label="Version history…" disabled={!hasVault} onClick={() => run(() => props.onShowVersionHistory(id))} />
          <MenuItem icon={Info} label="Info" disabled={!hasVault} onClick={() => run(() => props.onShowInfo(id))} />
          <MenuDivider />
          <MenuItem
            icon={FileDown}
            label="Export as Markdown"
            disabled={!hasVault || props.isExportingMarkdown}
            onClick={() => run(() => props.onExportMarkdown(id))}
          />
          <MenuItem icon={Printer} label="Print / Save as PDF…" disabled={!hasVault} onClick={() => run(() => props.onPrintPage(id))} />
          <MenuDivider />
          <MenuItem
            icon={FolderInput}
            label="Move to"
            caret
            disabled={busy}
            onMouseEnter={(event) => {
              if (!busy) props.openMoveToSubmenuFromElement(event.currentTarget);
            }}
            onMouseLeave={props.scheduleMoveToSubmenuClose}
            onClick={(event) => {
              event.preventDefault();
              if (!busy) props.openMoveToSubmenuFromElement(event.currentTarget);
            }}
          />
          <MenuItem icon={Trash2} label="Move to trash" trashDanger disabled={busy} onClick={() => run(() => props.onTrashPage(id))} />
        </>
      );
    case "folder":
      return (
        <>
          <MenuItem icon={Pencil} label="Rename" disabled={busy} onClick={() => run(() => props.onRenameFolder(id))} />
          <MenuDivider />
          <MenuItem icon={Trash2} label="Move to trash" trashDanger disabled={busy} onClick={() => run(() => props.onTrashFolder(id))} />
        </>
      );
    case "sidebar":
      return (
        <>
          <MenuItem icon={FilePlus} label="Create a new note" shortcut={newNoteShortcutLabel()} disabled={busy} onClick={() => run(props.onCreatePage)} />
          <MenuItem icon={FolderPlus} label="Create a new folder" disabled={busy} onClick={() => run(props.onCreateFolder)} />
          <MenuDivider />
          <MenuItem
            icon={Download}
            label="Export all markdown…"
            disabled={!hasVault || props.pageCount === 0 || props.isExportingMarkdown}
            onClick={() => run(props.onExportAllMarkdown)}
          />
          <MenuItem icon={ImageOff} label="Image health…" disabled={!hasVault} onClick={() => run(props.onOpenImageHealth)} />
        </>
      );
    case "trash":
      return (
        <>
          <MenuItem icon={RotateCcw} label="Restore all" disabled={busy || trashEmpty} onClick={() => run(props.onRestoreAll)} />
          <MenuDivider />
          <MenuItem icon={Trash} label="Empty trash" danger trashDanger disabled={busy || trashEmpty} onClick={() => run(props.onEmptyTrash)} />
        </>
      );
    case "trash-page":
      return (
        <>
          <MenuItem icon={RotateCcw} label="Restore" disabled={busy} onClick={() => run(() => props.onRestorePage(id))} />
          <MenuDivider />
          <MenuItem icon={Trash} label="Delete" danger trashDanger disabled={busy} onClick={() => run(() => props.onDeleteTrashedPage(id))} />
        </>
      );
    case "trash-folder":
      return (
        <>
          <MenuItem icon={RotateCcw} label="Restore" disabled={busy} onClick={() => run(() => props.onRestoreFolder(id))} />
          <MenuDivider />
          <MenuItem icon={Trash} label="Delete" danger trashDanger disabled={busy} onClick={() => run(() => props.onDeleteTrashedFolder(id))} />
        </>
      );
  }
}

function MoveToSubmenu(props: RowContextMenuProps & { pageId: string; anchor: SubmenuAnchor; focus: MenuFocus }) {
  const { anchor, pageId, currentFolderId, isTrashMutating: busy } = props;
  const backToTrigger = () => {
    props.closeMoveToSubmenu?.();
    document.querySelector<HTMLElement>(".context-menu:not(.context-menu--submenu) [aria-haspopup='menu']")?.focus({ preventScroll: true });
  };
  const run = (action: () => void) => {
    props.onClose();
    action();
  };
  const place = useMemo(
    () => (size: { width: number; height: number }, view: { width: number; height: number }) => placeSubmenu(anchor, size, view),
    [anchor],
  );
  return (
    <FloatingMenu
      x={anchor.right + 4}
      y={anchor.top}
      className="context-menu--submenu"
      place={place}
      focus={props.focus}
      ownsKeyboard={false}
      onCloseSubmenu={backToTrigger}
      onMouseEnter={props.clearMoveToSubmenuCloseTimer}
      onMouseLeave={props.scheduleMoveToSubmenuClose}
    >
      <MenuItem
        icon={House}
        label="Root"
        selected={currentFolderId === null}
        disabled={busy || currentFolderId === null}
        onClick={() => run(() => props.onMoveToFolder(pageId, null))}
      />
      <MenuDivider />
      {props.folders.map((folder) => (
        <MenuItem
          key={folder.id}
          icon={Folder}
          label={folder.name}
          selected={currentFolderId === folder.id}
          disabled={busy || currentFolderId === folder.id}
          onClick={() => run(() => props.onMoveToFolder(pageId, folder.id))}
        />
      ))}
      <MenuItem icon={FolderPlus} label="Create a new folder" disabled={busy} onClick={() => run(() => props.onMoveToNewFolder(pageId))} />
    </FloatingMenu>
  );
}
