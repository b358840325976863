import { memo, useEffect, useRef, type KeyboardEvent, type MouseEvent, type PointerEvent, type RefObject } from "react";
import { useDroppable } from "@dnd-kit/core";
import { ChevronRight, Ellipsis, File, Plus } from "lucide-react";
import type { GetHoverTooltipTriggerProps } from "../menus/hoverTooltip";
import type { RowMenuKind } from "../menus/useRowMenus";
import { formatPageCountTooltip, formatTimestampsTooltip } from "../shared/format";
import { folderTargetId, type FolderSummary, type PageSummary } from "../shared/listModel";

/** What every row reports to the controller; one stable object for the whole tree. */
export interface RowActions {
  onSelectPage: (pageId: string) => void;
  onOpenRowMenu: (kind: RowMenuKind, id: string, x: number, y: number, folderId?: string) => void;
  onToggleExpand: (folderId: string) => void;
  onNewPageInFolder: (folderId: string) => void;
  onCreatePage: () => void;
  onBlockedDragIntent: (event: PointerEvent<HTMLElement>) => void;
  onPageRenameChange: (text: string) => void;
  onPageRenameCommit: () => void;
  onPageRenameCancel: () => void;
  onFolderRenameChange: (text: string) => void;
  onFolderRenameCommit: () => void;
  onFolderRenameCancel: () => void;
  onFolderDraftChange: (text: string) => void;
  onFolderDraftCommit: () => void;
  onFolderDraftCancel: () => void;
  getHoverTooltipTriggerProps: GetHoverTooltipTriggerProps;
}

const ICON_STROKE = 1.9;
export const PageIcon = () => <File size={16} strokeWidth={ICON_STROKE} aria-hidden="true" />;
export const Chevron = ({ expanded }: { expanded: boolean }) => (
  <ChevronRight
    className={expanded ? "folder-chevron folder-chevron--expanded" : "folder-chevron"}
    size={10}
    strokeWidth={1.8}
    aria-hidden="true"
  />
);

function menuAt(event: MouseEvent, open: () => void) {
  event.preventDefault();
  event.stopPropagation();
  open();
}

/** Enter commits and Escape cancels, both keeping the key from the browser; losing focus commits. */
function nameFieldKeys(commit: () => void, cancel: () => void) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      commit();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      cancel();
    }
  };
}

export function NameInput({
  value,
  label,
  disabled,
  inputRef,
  onChange,
  onCommit,
  onCancel,
}: {
  value: string;
  label: string;
  disabled: boolean;
  inputRef?: RefObject<HTMLInputElement | null>;
  onChange: (text: string) => void;
  onCommit: () => void;
  onCancel: () => void;
}) {
  // Escape cancels; the blur that follows must not commit the text again.
  const cancelled = useRef(false);
  return (
    <input
      ref={inputRef}
      className="folder-name-input"
      aria-label={label}
      value={value}
      disabled={disabled}
      spellCheck={false}
      autoComplete="off"
      onChange={(event) => onChange(event.target.value)}
      onKeyDown={nameFieldKeys(onCommit, () => {
        cancelled.current = true;
        onCancel();
      })}
      onBlur={() => {
        if (cancelled.current) {
          cancelled.current = false;
          return;
        }
        onCommit();
      }}
      onClick={(event) => event.stopPropagation()}
      onPointerDown={(event) => event.stopPropagation()}
    />
  );
}

function KebabButton({ disabled, tooltip, onOpen }: { disabled: boolean; tooltip: GetHoverTooltipTriggerProps; onOpen: (event: MouseEvent) => void }) {
  return (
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
      <Ellipsis size={18} strokeWidth={ICON_STROKE} aria-hidden="true" />
    </button>
  );
}

export interface PageRowProps {
  page: PageSummary;
  folderId: string | null;
  nested: boolean;
  nestedFirst: boolean;
  nestedLast: boolean;
  active: boolean;
  menuOpen: boolean;
  renaming: boolean;
  renameDraft: string;
  renameInputRef?: RefObject<HTMLInputElement | null>;
  hasSyncDot: boolean;
  disabled: boolean;
  actions: RowActions;
}

export const PageRow = memo(function PageRow(props: PageRowProps) {
  const { page, actions, disabled, renaming } = props;
  let className = "page-row";
  if (props.nested) className += " page-row--nested";
  if (props.nestedFirst) className += " page-row--nested-first";
  if (props.nestedLast) className += " page-row--nested-last";
  if (props.active) className += " active";
  if (props.menuOpen) className += " row-menu-open";
  const openMenu = (event: MouseEvent) =>
    actions.onOpenRowMenu("page", page.id, event.clientX, event.clientY, props.folderId ?? undefined);
  return (
    <div
      className={className}
      onContextMenu={(event) => menuAt(event, () => !disabled && openMenu(event))}
      {...actions.getHoverTooltipTriggerProps(formatTimestampsTooltip(page.createdAt, page.updatedAt), { placement: "right" })}
    >
      <span className="page-row-icon">
        {props.hasSyncDot ? <span className="page-row-sync-dot" aria-hidden="true" /> : null}
        <PageIcon />
      </span>
      {renaming ? (
        <NameInput
          value={props.renameDraft}
          label="Rename note"
          disabled={disabled}
          inputRef={props.renameInputRef}
          onChange={actions.onPageRenameChange}
          onCommit={actions.onPageRenameCommit}
          onCancel={actions.onPageRenameCancel}
        />
      ) : (
        <button type="button" className="page-row-main" disabled={disabled} onClick={() => actions.onSelectPage(page.id)}>
          <span className="page-title">{page.title || "Untitled"}</span>
        </button>
      )}
      {renaming ? null : (
        <span className="page-row-actions">
          <KebabButton disabled={disabled} tooltip={actions.getHoverTooltipTriggerProps} onOpen={openMenu} />
        </span>
      )}
    </div>
  );
});

export interface FolderRowProps {
  folder: FolderSummary;
  expanded: boolean;
  pageCount: number;
  showCount: boolean;
  menuOpen: boolean;
  renaming: boolean;
  renameDraft: string;
  renameInputRef?: RefObject<HTMLInputElement | null>;
  highlighted: boolean;
  disabled: boolean;
  actions: RowActions;
}

/** A folder's row; it is always a drop target, appending to the end of the folder. */
export const FolderRow = memo(function FolderRow(props: FolderRowProps) {
  const { folder, actions, disabled, renaming } = props;
  const { setNodeRef } = useDroppable({ id: folderTargetId(folder.id) });
  let className = "page-row folder-row";
  if (props.expanded) className += " folder-row--expanded";
  if (renaming) className += " folder-row--editing";
  if (props.menuOpen) className += " row-menu-open";
  const openMenu = (event: MouseEvent) => actions.onOpenRowMenu("folder", folder.id, event.clientX, event.clientY);
  return (
    <div
      ref={setNodeRef}
      className={className}
      data-reflow-key={`folder:${folder.id}`}
      onClick={() => {
        if (!renaming) actions.onToggleExpand(folder.id);
      }}
      onPointerDownCapture={actions.onBlockedDragIntent}
      onContextMenu={(event) => menuAt(event, () => !disabled && openMenu(event))}
      {...actions.getHoverTooltipTriggerProps(formatPageCountTooltip(props.pageCount), { placement: "right" })}
    >
      <span className="page-row-icon">
        <Chevron expanded={props.expanded} />
      </span>
      {renaming ? (
        <NameInput
          value={props.renameDraft}
          label="Rename folder"
          disabled={disabled}
          inputRef={props.renameInputRef}
          onChange={actions.onFolderRenameChange}
          onCommit={actions.onFolderRenameCommit}
          onCancel={actions.onFolderRenameCancel}
        />
      ) : (
        <span className="page-title">{folder.name}</span>
      )}
      {props.showCount && !renaming ? <span className="row-count">{props.pageCount}</span> : null}
      {renaming ? null : (
        <span
          className="page-row-actions page-row-actions--dual"
          onMouseDown={(event) => event.stopPropagation()}
          onClick={(event) => event.stopPropagation()}
        >
          <KebabButton disabled={disabled} tooltip={actions.getHoverTooltipTriggerProps} onOpen={openMenu} />
          <button
            type="button"
            className="row-new-note-btn"
            aria-label="Create a new note"
            disabled={disabled}
            onClick={() => actions.onNewPageInFolder(folder.id)}
            {...actions.getHoverTooltipTriggerProps("Add a note inside", { placement: "bottom" })}
          >
            <Plus size={16} strokeWidth={ICON_STROKE} aria-hidden="true" />
          </button>
        </span>
      )}
    </div>
  );
});

export function FolderDraftRow({
  name,
  disabled,
  inputRef,
  actions,
}: {
  name: string;
  disabled: boolean;
  inputRef?: RefObject<HTMLInputElement | null>;
  actions: RowActions;
}) {
  return (
    <div className="page-row folder-row folder-row--editing" data-reflow-key="folder:draft">
      <span className="page-row-icon">
        <Chevron expanded={false} />
      </span>
      <NameInput
        value={name}
        label="Folder name"
        disabled={disabled}
        inputRef={inputRef}
        onChange={actions.onFolderDraftChange}
        onCommit={actions.onFolderDraftCommit}
        onCancel={actions.onFolderDraftCancel}
      />
    </div>
  );
}

export function NewNoteRow({ nested, disabled, onCreate }: { nested: boolean; disabled: boolean; onCreate: () => void }) {
  const className = nested
    ? "page-row page-row--nested page-row--nested-first page-row--nested-last page-row--new"
    : "page-row page-row--new";
  return (
    <div className={className}>
      <span className="page-row-icon">
        <Plus size={14} strokeWidth={ICON_STROKE} aria-hidden="true" />
      </span>
      <button type="button" className="page-row-main" disabled={disabled} onClick={onCreate}>
        <span className="page-title">Create a new note</span>
      </button>
    </div>
  );
}

/** Focuses and selects a name field once it appears (the rename and new-folder rows). */
export function useFocusOnOpen(open: boolean, ref: RefObject<HTMLInputElement | null>) {
  useEffect(() => {
    if (!open) return;
    const timer = window.setTimeout(() => {
      ref.current?.focus();
      ref.current?.select();
    }, 0);
    return () => window.clearTimeout(timer);
  }, [open, ref]);
}
