import { memo, type MouseEvent, type PointerEvent } from "react";
import { Ellipsis, Trash2 } from "lucide-react";
import type { GetHoverTooltipTriggerProps } from "../menus/hoverTooltip";
import { TRASH_MENU_ID, type RowMenuKind } from "../menus/useRowMenus";
import { formatPageCountTooltip, formatTimestampsTooltip } from "../shared/format";
import type { FolderSummary, PageSummary } from "../shared/listModel";
import { Chevron, PageIcon } from "./SidebarRows";

export interface TrashSectionProps {
  trashedFolders: readonly FolderSummary[];
  trashedPages: readonly PageSummary[];
  trashedPagesByFolder: ReadonlyMap<string, readonly PageSummary[]>;
  rootTrashedPages: readonly PageSummary[];
  isLoadingTrash: boolean;
  trashExpanded: boolean;
  expandedTrashFolderIds: ReadonlySet<string>;
  isViewingTrashedPage: boolean;
  currentPageId: string | null;
  isVaultModalOpen: boolean;
  isRowMenuOpen: (kind: string, id: string) => boolean;
  onToggleExpand: () => void;
  onToggleTrashFolder: (folderId: string) => void;
  onSelectTrashedPage: (pageId: string) => void;
  onOpenRowMenu: (kind: RowMenuKind, id: string, x: number, y: number) => void;
  onBlockedDragIntent: (event: PointerEvent<HTMLElement>) => void;
  onPointerEnterTrash: () => void;
  onPointerLeaveTrash: () => void;
  getHoverTooltipTriggerProps: GetHoverTooltipTriggerProps;
}

export function trashTooltipText(count: number): string {
  return count === 0 ? "Empty" : `${count} ${count === 1 ? "item" : "items"} in Trash`;
}

function Kebab({ onOpen, disabled, tooltip }: { onOpen: (event: MouseEvent) => void; disabled: boolean; tooltip: GetHoverTooltipTriggerProps }) {
  return (
    <span className="page-row-actions">
      <button
        type="button"
        className="kebab-btn"
        aria-label="More actions"
        disabled={disabled}
        onClick={(event) => {
          event.stopPropagation();
          onOpen(event);
        }}
        {...tooltip("More", { placement: "bottom" })}
      >
        <Ellipsis size={18} strokeWidth={1.9} aria-hidden="true" />
      </button>
    </span>
  );
}

/** The trash at the foot of the list: its header, then trashed folders and top-level trashed pages. */
export const TrashSection = memo(function TrashSection(props: TrashSectionProps) {
  const { trashedFolders, rootTrashedPages, isVaultModalOpen: disabled } = props;
  const tooltip = props.getHoverTooltipTriggerProps;
  const menu = (kind: RowMenuKind, id: string) => (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    if (!disabled) props.onOpenRowMenu(kind, id, event.clientX, event.clientY);
  };
  const headerMenuOpen = props.isRowMenuOpen("trash", TRASH_MENU_ID);
  const count = trashedFolders.length + props.trashedPages.length;

  const pageRow = (page: PageSummary, className: string) => (
    <div
      key={page.id}
      className={`${className}${props.isViewingTrashedPage && props.currentPageId === page.id ? " active" : ""}${props.isRowMenuOpen("trash-page", page.id) ? " row-menu-open" : ""}`}
      data-reflow-key={`trash-page:${page.id}`}
      onClick={() => !disabled && props.onSelectTrashedPage(page.id)}
      onPointerDownCapture={props.onBlockedDragIntent}
      onContextMenu={menu("trash-page", page.id)}
      {...tooltip(formatTimestampsTooltip(page.createdAt, page.updatedAt), { placement: "right" })}
    >
      <span className="page-row-icon">
        <PageIcon />
      </span>
      <span className="page-title">{page.title || "Untitled"}</span>
      <Kebab disabled={disabled} tooltip={tooltip} onOpen={menu("trash-page", page.id)} />
    </div>
  );

  return (
    <div
      className={props.isLoadingTrash ? "trash-section trash-section--loading" : "trash-section"}
      onPointerEnter={props.onPointerEnterTrash}
      onPointerLeave={props.onPointerLeaveTrash}
    >
      <div
        className={`page-row trash-row${props.trashExpanded ? " trash-row--expanded" : ""}${headerMenuOpen ? " row-menu-open" : ""}`}
        data-reflow-key="trash:header"
        onClick={props.onToggleExpand}
        onPointerDownCapture={props.onBlockedDragIntent}
        onContextMenu={menu("trash", TRASH_MENU_ID)}
        {...tooltip(trashTooltipText(count), { placement: "right" })}
      >
        <span className="page-row-icon trash-row-icon">
          <Trash2 className="trash-row-trash-icon" size={16} strokeWidth={1.9} aria-hidden="true" />
          <Chevron expanded={props.trashExpanded} />
        </span>
        <span className="page-title">Trash</span>
        <Kebab disabled={disabled} tooltip={tooltip} onOpen={menu("trash", TRASH_MENU_ID)} />
      </div>
      {props.isLoadingTrash ? (
        <div className="trash-loading-row" role="status" aria-live="polite">
          Loading Trash…
        </div>
      ) : null}
      <div className={props.trashExpanded ? "folder-children folder-children--open" : "folder-children"}>
        <div className="folder-children-inner">
          {props.trashExpanded
            ? trashedFolders.map((folder, index) => {
                const pages = props.trashedPagesByFolder.get(folder.id) ?? [];
                const expanded = props.expandedTrashFolderIds.has(folder.id);
                const lastRow = index === trashedFolders.length - 1 && rootTrashedPages.length === 0;
                let className = "page-row page-row--nested folder-row";
                if (index === 0) className += " page-row--nested-first";
                if (expanded) className += " folder-row--expanded";
                if (props.isRowMenuOpen("trash-folder", folder.id)) className += " row-menu-open";
                if (lastRow && (!expanded || pages.length === 0)) className += " page-row--nested-last";
                return (
                  <div key={folder.id}>
                    <div
                      className={className}
                      data-reflow-key={`trash-folder:${folder.id}`}
                      onClick={() => props.onToggleTrashFolder(folder.id)}
                      onPointerDownCapture={props.onBlockedDragIntent}
                      onContextMenu={menu("trash-folder", folder.id)}
                      {...tooltip(formatPageCountTooltip(pages.length), { placement: "right" })}
                    >
                      <span className="page-row-icon">
                        <Chevron expanded={expanded} />
                      </span>
                      <span className="page-title">{folder.name}</span>
                      <Kebab disabled={disabled} tooltip={tooltip} onOpen={menu("trash-folder", folder.id)} />
                    </div>
                    {expanded
                      ? pages.map((page, pageIndex) =>
                          pageRow(
                            page,
                            `page-row page-row--nested trash-folder-nested${lastRow && pageIndex === pages.length - 1 ? " page-row--nested-last" : ""}`,
                          ),
                        )
                      : null}
                  </div>
                );
              })
            : null}
          {props.trashExpanded
            ? rootTrashedPages.map((page, index) => {
                let className = "page-row page-row--nested";
                if (index === 0 && trashedFolders.length === 0) className += " page-row--nested-first";
                if (index === rootTrashedPages.length - 1) className += " page-row--nested-last";
                return pageRow(page, className);
              })
            : null}
        </div>
      </div>
    </div>
  );
});
