// The draggable page row and the droppable targets of the page tree, carrying the identifiers
// of the list model.
import { useDraggable, useDroppable } from "@dnd-kit/core";
import { memo, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { folderEmptyTargetId, folderTargetId } from "../shared/listModel";

export const DraggablePageRow = memo(function DraggablePageRow({
  pageId,
  disabled,
  isDragSession,
  onDisabledPointerDown,
  children,
}: {
  pageId: string;
  disabled: boolean;
  isDragSession: boolean;
  onDisabledPointerDown?: (event: ReactPointerEvent<HTMLDivElement>) => void;
  children: ReactNode;
}) {
  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({ id: pageId, disabled });
  const className = isDragging && isDragSession ? "page-drop-target page-drop-target--dragging" : "page-drop-target";
  return (
    <div
      ref={setNodeRef}
      className={className}
      data-page-drag-id={pageId}
      data-reflow-key={`page:${pageId}`}
      onPointerDownCapture={disabled ? onDisabledPointerDown : undefined}
      {...attributes}
      {...listeners}
    >
      {children}
    </div>
  );
});

export const DropSlot = memo(function DropSlot({
  id,
  nested = false,
  active = false,
  rootEmpty = false,
  enabled = true,
}: {
  id: string;
  nested?: boolean;
  active?: boolean;
  rootEmpty?: boolean;
  enabled?: boolean;
}) {
  const { setNodeRef } = useDroppable({ id, disabled: !enabled });
  const classes = ["drop-slot"];
  if (nested) classes.push("drop-slot--nested");
  if (active) classes.push("drop-slot--active");
  if (rootEmpty) classes.push("drop-slot--root-empty");
  return <div ref={setNodeRef} className={classes.join(" ")} data-drop-slot={id} aria-hidden="true" />;
});

export function FolderDropTarget({
  folderId,
  isOver,
  renderRow,
  children,
}: {
  folderId: string;
  isOver: boolean;
  renderRow: (setNodeRef: (element: HTMLElement | null) => void) => ReactNode;
  children?: ReactNode;
}) {
  const { setNodeRef } = useDroppable({ id: folderTargetId(folderId) });
  return (
    <div className={isOver ? "folder-drop-target" : undefined}>
      {renderRow(setNodeRef)}
      {children}
    </div>
  );
}

export function FolderEmptyDropTarget({
  folderId,
  active,
  enabled,
  children,
}: {
  folderId: string;
  active: boolean;
  enabled: boolean;
  children: ReactNode;
}) {
  const { setNodeRef } = useDroppable({ id: folderEmptyTargetId(folderId), disabled: !enabled });
  return (
    <div ref={setNodeRef} className={active ? "folder-empty-drop-target" : undefined}>
      {children}
    </div>
  );
}
