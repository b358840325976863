import { memo, useLayoutEffect, useMemo, useState, type ReactElement, type RefObject } from "react";
import { DndContext, DragOverlay, pointerWithin, type DragEndEvent, type DragOverEvent, type DragStartEvent, type SensorDescriptor, type SensorOptions } from "@dnd-kit/core";
import { DraggablePageRow, DropSlot, FolderEmptyDropTarget } from "./dragTargets";
import { folderTargetId, type FolderSummary, type PageSummary } from "../shared/listModel";
import { FolderDraftRow, FolderRow, NewNoteRow, PageIcon, PageRow, type RowActions } from "./SidebarRows";
import { buildTreeRows, rowOffsets, visibleRange, type TreeRow } from "./treeRows";

/** Rows drawn beyond each edge of the visible band, so a fast scroll shows no gap. */
const OVERSCAN_PX = 320;

export interface SidebarDragZoneProps {
  folders: readonly FolderSummary[];
  rootPages: readonly PageSummary[];
  pagesByFolder: ReadonlyMap<string, readonly PageSummary[]>;
  expandedFolderIds: ReadonlySet<string>;
  currentPageId: string | null;
  isViewingTrashedPage: boolean;
  renamingFolderId: string | null;
  folderRenameDraft: string;
  renamingPageId: string | null;
  pageRenameDraft: string;
  isCreatingFolder: boolean;
  folderDraftName: string;
  folderDraftRef?: RefObject<HTMLInputElement | null>;
  folderRenameRef?: RefObject<HTMLInputElement | null>;
  pageRenameRef?: RefObject<HTMLInputElement | null>;
  showFolderCounts: boolean;
  isVaultModalOpen: boolean;
  hasSyncDotForPage: (pageId: string) => boolean;
  isRowMenuOpen: (kind: string, id: string) => boolean;

  activeDragId: string | null;
  activeDragPage: PageSummary | null;
  dropIndicatorId: string | null;
  highlightedFolderId: string | null;
  isDndDisabled: boolean;
  isDragSessionActive: boolean;
  showDropSlots: boolean;
  dndSensors: SensorDescriptor<SensorOptions>[];
  onDragStart: (event: DragStartEvent) => void;
  onDragOver: (event: DragOverEvent) => void;
  onDragEnd: (event: DragEndEvent) => void;
  onDragCancel: () => void;

  actions: RowActions;
  /** The scrolling list element, whose scroll position picks the rows to draw. */
  scrollContainerRef: RefObject<HTMLElement | null>;
}

/** Follows the scroll container: the band of the tree that is on screen, in tree coordinates. */
function useVisibleBand(containerRef: RefObject<HTMLElement | null>, zoneRef: RefObject<HTMLElement | null>) {
  const [band, setBand] = useState({ from: 0, to: 1200 });
  useLayoutEffect(() => {
    const container = containerRef.current;
    const zone = zoneRef.current;
    if (!container || !zone) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const zoneTop = zone.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
      const from = container.scrollTop - zoneTop - OVERSCAN_PX;
      const to = container.scrollTop - zoneTop + container.clientHeight + OVERSCAN_PX;
      setBand((prev) => (prev.from === from && prev.to === to ? prev : { from, to }));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    measure();
    container.addEventListener("scroll", schedule, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(schedule);
    observer?.observe(container);
    return () => {
      container.removeEventListener("scroll", schedule);
      observer?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [containerRef, zoneRef]);
  return band;
}

export const SidebarDragZone = memo(function SidebarDragZone(props: SidebarDragZoneProps) {
  const rows = useMemo(
    () =>
      buildTreeRows({
        folders: props.folders,
        rootPages: props.rootPages,
        pagesByFolder: props.pagesByFolder,
        expandedFolderIds: props.expandedFolderIds,
        isCreatingFolder: props.isCreatingFolder,
        showDropSlots: props.showDropSlots,
      }),
    [props.folders, props.rootPages, props.pagesByFolder, props.expandedFolderIds, props.isCreatingFolder, props.showDropSlots],
  );
  const { offsets, total } = useMemo(() => rowOffsets(rows), [rows]);
  const zoneRef = useMemo(() => ({ current: null as HTMLDivElement | null }), []);
  const band = useVisibleBand(props.scrollContainerRef, zoneRef);
  const [start, end] = visibleRange(offsets, rows, band.from, band.to);

  const drawn: ReactElement[] = [];
  for (let i = start; i < end; i++) drawn.push(renderRow(rows[i], offsets[i], props, rows, i));

  return (
    <DndContext
      sensors={props.dndSensors}
      collisionDetection={pointerWithin}
      onDragStart={props.onDragStart}
      onDragOver={props.onDragOver}
      onDragEnd={props.onDragEnd}
      onDragCancel={props.onDragCancel}
    >
      <div ref={zoneRef} className="sidebar-tree" style={{ height: total }}>
        {drawn}
      </div>
      <DragOverlay dropAnimation={null}>
        {props.activeDragPage ? (
          <div className="page-row drag-overlay-row">
            <span className="page-row-icon">
              <PageIcon />
            </span>
            <span className="page-title">{props.activeDragPage.title || "Untitled"}</span>
          </div>
        ) : null}
      </DragOverlay>
    </DndContext>
  );
});

function folderHighlightClass(rows: readonly TreeRow[], index: number, folderId: string | null, props: SidebarDragZoneProps): string {
  if (!props.isDragSessionActive || !folderId || props.highlightedFolderId !== folderId) return "";
  const owner = (row: TreeRow | undefined) =>
    !row ? null : row.kind === "folder" ? row.folder.id : row.kind === "page" ? row.folderId : row.kind === "folder-empty" ? row.folderId : row.kind === "slot" && row.nested ? row.id.split(":")[2] : null;
  let className = " folder-drop-target";
  if (owner(rows[index - 1]) !== folderId) className += " folder-drop-target--first";
  let next = index + 1;
  while (rows[next]?.kind === "slot" && owner(rows[next]) === folderId) next++;
  if (owner(rows[next]) !== folderId) className += " folder-drop-target--last";
  return className;
}

function renderRow(row: TreeRow, top: number, props: SidebarDragZoneProps, rows: readonly TreeRow[], index: number) {
  const style = { top };
  const disabled = props.isVaultModalOpen;
  switch (row.kind) {
    case "draft":
      return (
        <div key={row.key} className="tree-item" style={style}>
          <FolderDraftRow name={props.folderDraftName} disabled={disabled} inputRef={props.folderDraftRef} actions={props.actions} />
        </div>
      );
    case "folder": {
      const renaming = props.renamingFolderId === row.folder.id;
      return (
        <div key={row.key} className={`tree-item${folderHighlightClass(rows, index, row.folder.id, props)}`} style={style}>
          <FolderRow
            folder={row.folder}
            expanded={row.expanded}
            pageCount={row.pageCount}
            showCount={props.showFolderCounts}
            menuOpen={props.isRowMenuOpen("folder", row.folder.id)}
            renaming={renaming}
            renameDraft={renaming ? props.folderRenameDraft : ""}
            renameInputRef={renaming ? props.folderRenameRef : undefined}
            highlighted={props.dropIndicatorId === folderTargetId(row.folder.id)}
            disabled={disabled}
            actions={props.actions}
          />
        </div>
      );
    }
    case "page": {
      const renaming = props.renamingPageId === row.page.id;
      const nested = row.folderId !== null;
      return (
        <div
          key={row.key}
          className={`tree-item${nested ? " tree-item--in-folder" : ""}${folderHighlightClass(rows, index, row.folderId, props)}`}
          style={style}
        >
          <DraggablePageRow
            pageId={row.page.id}
            disabled={props.isDndDisabled || renaming}
            isDragSession={props.isDragSessionActive}
            onDisabledPointerDown={props.actions.onBlockedDragIntent}
          >
            <PageRow
              page={row.page}
              folderId={row.folderId}
              nested={nested}
              nestedFirst={row.nestedFirst}
              nestedLast={row.nestedLast}
              active={!props.isViewingTrashedPage && props.currentPageId === row.page.id}
              menuOpen={props.isRowMenuOpen("page", row.page.id)}
              renaming={renaming}
              renameDraft={renaming ? props.pageRenameDraft : ""}
              renameInputRef={renaming ? props.pageRenameRef : undefined}
              hasSyncDot={props.hasSyncDotForPage(row.page.id)}
              disabled={disabled}
              actions={props.actions}
            />
          </DraggablePageRow>
        </div>
      );
    }
    case "folder-empty":
      return (
        <div key={row.key} className={`tree-item tree-item--in-folder${folderHighlightClass(rows, index, row.folderId, props)}`} style={style}>
          <FolderEmptyDropTarget
            folderId={row.folderId}
            active={props.isDragSessionActive && props.dropIndicatorId === folderTargetId(row.folderId)}
            enabled={props.expandedFolderIds.has(row.folderId)}
          >
            <NewNoteRow nested disabled={disabled} onCreate={() => props.actions.onNewPageInFolder(row.folderId)} />
          </FolderEmptyDropTarget>
        </div>
      );
    case "slot":
      return (
        <div key={row.key} className="tree-item tree-item--slot" style={style}>
          <DropSlot id={row.id} nested={row.nested} rootEmpty={row.rootEmpty} active={props.dropIndicatorId === row.id} enabled />
        </div>
      );
    case "new-note":
      return (
        <div key={row.key} className="tree-item" style={style}>
          <NewNoteRow nested={false} disabled={disabled} onCreate={props.actions.onCreatePage} />
        </div>
      );
  }
}
