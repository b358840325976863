import type { EditorContextMenuRequest, PageWidth } from "../component/types";

export type ContextMenuAction =
  | { kind: "suggestion"; word: string }
  | { kind: "ignore" }
  | { kind: "add-to-dictionary" }
  | { kind: "disable-spellcheck" }
  | { kind: "cut" }
  | { kind: "copy" }
  | { kind: "paste" }
  | { kind: "page-width" }
  | { kind: "crop-image" }
  | { kind: "replace-image" }
  | { kind: "reset-crop" }
  | { kind: "delete-image" }
  | { kind: "insert-image" }
  | { kind: "table"; id: string };

export type ContextMenuEntry =
  | { type: "divider" }
  | {
      type: "item";
      label: string;
      action: ContextMenuAction | null;
      enabled: boolean;
      hint?: string;
      danger?: boolean;
      suggestion?: boolean;
      submenu?: boolean;
    };

export const PAGE_WIDTH_CHOICES: ReadonlyArray<{ width: PageWidth; label: string }> = [
  { width: "narrow", label: "Narrow" },
  { width: "standard", label: "Standard" },
  { width: "wide", label: "Wide" },
  { width: "full", label: "Full" },
];

const TABLE_ITEMS: ReadonlyArray<{ label: string; id: string; danger?: boolean }> = [
  { label: "Add row below", id: "table.add-row-after" },
  { label: "Add column right", id: "table.add-column-after" },
  { label: "Delete row", id: "table.delete-row" },
  { label: "Delete column", id: "table.delete-column" },
  { label: "Delete table", id: "table.delete-table", danger: true },
];

export interface MenuCapabilities {
  /** Whether a table action can run now. */
  canRunTableAction(id: string): boolean;
  /** The image and figure actions exist in this build. */
  imageActions: boolean;
}

/** The menu's entries for one request, top to bottom: which show, and which are enabled. */
export function contextMenuEntries(request: EditorContextMenuRequest, capabilities: MenuCapabilities): ContextMenuEntry[] {
  const entries: ContextMenuEntry[] = [];
  const item = (label: string, action: ContextMenuAction | null, enabled = true, extra: Partial<Extract<ContextMenuEntry, { type: "item" }>> = {}) =>
    entries.push({ type: "item", label, action, enabled, ...extra });
  const divider = () => entries.push({ type: "divider" });
  const { readOnly, spellContext, hasSelection } = request;
  const spelling = spellContext !== null && !readOnly;

  if (spelling) {
    if (spellContext.suggestions.length > 0) {
      for (const word of spellContext.suggestions) item(word, { kind: "suggestion", word }, true, { suggestion: true });
    } else {
      item("No suggestions", null, false);
    }
    divider();
    item(`Ignore "${spellContext.word}"`, { kind: "ignore" });
    item("Add to dictionary", { kind: "add-to-dictionary" });
    item("Disable spell-check", { kind: "disable-spellcheck" });
    divider();
  }

  item("Cut", { kind: "cut" }, !readOnly && hasSelection, { hint: "Ctrl+X" });
  item("Copy", { kind: "copy" }, hasSelection, { hint: "Ctrl+C" });
  item("Paste", { kind: "paste" }, !readOnly, { hint: "Ctrl+V" });

  if (readOnly || spelling) return entries;

  divider();
  item("Page width", { kind: "page-width" }, true, { submenu: true });

  const figure = request.imageFigurePos !== null;
  if (figure && capabilities.imageActions) {
    divider();
    item("Crop image…", { kind: "crop-image" });
    item("Replace image…", { kind: "replace-image" });
    if (request.imageFigureCropped) item("Reset crop", { kind: "reset-crop" });
    item("Delete image", { kind: "delete-image" }, true, { danger: true });
  }
  if (!figure && !request.inTable && capabilities.imageActions) {
    divider();
    item("Insert image…", { kind: "insert-image" });
  }
  if (!figure && request.inTable) {
    divider();
    for (const table of TABLE_ITEMS) {
      item(table.label, { kind: "table", id: table.id }, capabilities.canRunTableAction(table.id), { danger: table.danger });
    }
  }
  return entries;
}

/** Where a menu of this size goes for a press at (x, y): inside the window, upwards near the bottom. */
export function placeContextMenu(x: number, y: number, size: { width: number; height: number }, viewport: { width: number; height: number }) {
  const left = Math.min(Math.max(x, 8), Math.max(8, viewport.width - size.width - 8));
  let top = y + size.height > viewport.height - 8 ? y - size.height : y;
  top = Math.min(Math.max(top, 8), Math.max(8, viewport.height - size.height - 8));
  return { left, top };
}

/** Where the page-width submenu goes beside its trigger. */
export function placeSubmenu(anchor: { left: number; right: number; top: number }, size: { width: number; height: number }, viewport: { width: number; height: number }) {
  const right = anchor.right + 4;
  let left = right + size.width <= viewport.width - 8 ? right : anchor.left - size.width - 4;
  left = Math.min(Math.max(left, 8), Math.max(8, viewport.width - size.width - 8));
  const top = Math.min(Math.max(anchor.top - 4, 8), Math.max(8, viewport.height - size.height - 8));
  return { left, top };
}
