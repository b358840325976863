import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import { CellSelection, TableMap, cellAround } from "@tiptap/pm/tables";
import { DEFAULT_CELL_MIN_WIDTH } from "./columnWidths";
import { commitColumnWidths, previewWidths } from "./resizeMath";
import { ZOOM_CHANGED_EVENT, roundToDevicePixels } from "./tableOverlay";
import { CappedTableView, applyColumnWidths } from "./tableView";

export interface DragRecord {
  startX: number;
  handleCellPos: number;
  targetCol: number;
  startWidths: number[];
}

export interface ResizeState {
  activeHandle: number;
  dragging: DragRecord | null;
  suppressDuringTableDrag: boolean;
}

type ResizeMeta = { setHandle: number } | { setDragging: DragRecord | null } | { setSuppressDuringTableDrag: boolean };

export const cappedTableResizingKey = new PluginKey<ResizeState>("cappedTableColumnResizing");

export interface CappedTableResizingOptions {
  handleWidth: number;
  cellMinWidth: number;
  defaultCellMinWidth: number;
  lastColumnResizable: boolean;
}

function isCell(state: EditorState, pos: number): boolean {
  const role = state.doc.nodeAt(pos)?.type.spec.tableRole;
  return role === "cell" || role === "header_cell";
}

export function resizeState(state: EditorState): ResizeState | undefined {
  return cappedTableResizingKey.getState(state);
}

function applyMeta(tr: Transaction, previous: ResizeState, state: EditorState): ResizeState {
  const meta = tr.getMeta(cappedTableResizingKey) as ResizeMeta | undefined;
  let next = previous;
  if (meta && "setHandle" in meta) next = { ...next, activeHandle: meta.setHandle, dragging: null };
  if (meta && "setDragging" in meta) {
    next = { ...next, dragging: meta.setDragging, suppressDuringTableDrag: meta.setDragging ? false : next.suppressDuringTableDrag };
  }
  if (meta && "setSuppressDuringTableDrag" in meta) {
    next = {
      ...next,
      suppressDuringTableDrag: meta.setSuppressDuringTableDrag,
      activeHandle: meta.setSuppressDuringTableDrag ? -1 : next.activeHandle,
    };
  }
  if (tr.docChanged && next.activeHandle > -1) {
    const mapped = tr.mapping.map(next.activeHandle, -1);
    next = { ...next, activeHandle: isCell(state, mapped) ? mapped : -1 };
  }
  return next;
}

/**
 * An editable table's view, given by the table node itself: a view that came with a plugin would
 * arrive only once the editor has drawn the page without it, and the page would be drawn again.
 */
export function cappedTableView(node: ProseMirrorNode, view: EditorView, minWidth: number): CappedTableView {
  return new CappedTableView(node, minWidth, (tableView) => {
    const dragging = resizeState(view.state)?.dragging;
    if (!dragging) return false;
    const $cell = view.state.doc.resolve(dragging.handleCellPos);
    return view.nodeDOM($cell.before(-1)) === tableView.dom;
  });
}

/** Column resizing by dragging a cell border; the widths reach the document once, on release. */
export const cappedTableResizing = Extension.create<CappedTableResizingOptions>({
  name: "cappedTableResizing",

  addOptions() {
    return {
      handleWidth: 7,
      cellMinWidth: DEFAULT_CELL_MIN_WIDTH,
      defaultCellMinWidth: DEFAULT_CELL_MIN_WIDTH,
      lastColumnResizable: true,
    };
  },

  addProseMirrorPlugins() {
    // A read-only editor keeps the stock rendering of tables.
    if (!this.editor.options.editable) return [];
    const options = this.options;
    let controller: ResizeController | null = null;
    return [
      new Plugin<ResizeState>({
        key: cappedTableResizingKey,
        state: {
          init: () => ({ activeHandle: -1, dragging: null, suppressDuringTableDrag: false }),
          apply: (tr, previous, _old, state) => applyMeta(tr, previous, state),
        },
        props: {
          attributes: (state): Record<string, string> => (guideActive(resizeState(state)) ? { class: "resize-cursor" } : {}),
          handleDOMEvents: {
            mousemove: (view, event) => {
              controller?.pointerMoved(view, event);
              return false;
            },
            mouseleave: (view) => {
              const state = resizeState(view.state);
              if (state && !state.dragging && state.activeHandle !== -1) setHandle(view, -1);
              return false;
            },
            mousedown: (view, event) => controller?.pressed(view, event) ?? false,
          },
        },
        view: (view) => {
          controller = new ResizeController(view, options);
          return {
            update: () => controller?.scheduleGuide(),
            destroy: () => {
              controller?.destroy();
              controller = null;
            },
          };
        },
      }),
    ];
  },
});

function guideActive(state: ResizeState | undefined): boolean {
  if (!state || state.suppressDuringTableDrag) return false;
  return state.dragging !== null || state.activeHandle !== -1;
}

function setHandle(view: EditorView, pos: number): void {
  view.dispatch(view.state.tr.setMeta(cappedTableResizingKey, { setHandle: pos }));
}

const END_EVENTS = ["mouseup", "pointerup", "pointercancel", "dragend", "blur"] as const;

/** The pointer work of resizing, and the guide that shows where the border is. */
class ResizeController {
  private readonly guide: HTMLDivElement;
  private guideContainer: HTMLElement | null = null;
  private frame = 0;
  private dragFrame = 0;
  private lastX = 0;
  private endDrag: (() => void) | null = null;
  /** The elements a drag marked (its table's wrapper, the pane), unmarked at its end or at destroy. */
  private dragMarked: Element[] = [];
  private destroyed = false;

  constructor(
    private readonly view: EditorView,
    private readonly options: CappedTableResizingOptions,
  ) {
    this.guide = document.createElement("div");
    this.guide.className = "tableResizeGuide";
    for (const type of END_EVENTS) window.addEventListener(type, this.released, true);
    window.addEventListener("resize", this.scheduleGuide);
    window.visualViewport?.addEventListener("resize", this.scheduleGuide);
    window.addEventListener(ZOOM_CHANGED_EVENT, this.scheduleGuide);
  }

  private get state(): ResizeState {
    return resizeState(this.view.state)!;
  }

  private readonly released = () => {
    if (this.state?.suppressDuringTableDrag) {
      this.view.dispatch(this.view.state.tr.setMeta(cappedTableResizingKey, { setSuppressDuringTableDrag: false }));
    }
  };

  pointerMoved(view: EditorView, event: MouseEvent): void {
    if (!view.editable) return;
    const state = this.state;
    if (!state || state.dragging) return;
    if (state.suppressDuringTableDrag || (event.buttons !== 0 && view.state.selection instanceof CellSelection)) {
      if (state.activeHandle !== -1) setHandle(view, -1);
      return;
    }
    const handle = this.handleAt(view, event);
    if (handle !== state.activeHandle) setHandle(view, handle);
  }

  private handleAt(view: EditorView, event: MouseEvent): number {
    const target = event.target as Element | null;
    const cellDom = target?.closest?.("td, th");
    if (!cellDom || !view.dom.contains(cellDom)) return -1;
    const { left, right } = cellDom.getBoundingClientRect();
    const width = this.options.handleWidth;
    if (event.clientX - left <= width) return this.edgeCell(view, event, "left");
    if (right - event.clientX <= width) return this.edgeCell(view, event, "right");
    return -1;
  }

  private edgeCell(view: EditorView, event: MouseEvent, side: "left" | "right"): number {
    const offset = side === "right" ? -this.options.handleWidth : this.options.handleWidth;
    const found = view.posAtCoords({ left: event.clientX + offset, top: event.clientY });
    if (!found) return -1;
    const $cell = cellAround(view.state.doc.resolve(found.pos));
    if (!$cell) return -1;
    const map = TableMap.get($cell.node(-1));
    const start = $cell.start(-1);
    const index = map.map.indexOf($cell.pos - start);
    const col = index % map.width;
    if (side === "left") return col === 0 ? -1 : start + map.map[index - 1];
    if (!this.options.lastColumnResizable && col + ($cell.nodeAfter?.attrs.colspan ?? 1) >= map.width) return -1;
    return $cell.pos;
  }

  pressed(view: EditorView, event: MouseEvent): boolean {
    if (!view.editable) return false;
    const state = this.state;
    if (!state) return false;
    if (state.activeHandle === -1 || state.dragging) {
      if (event.button === 0) {
        const inCell = Boolean((event.target as Element | null)?.closest?.("td, th"));
        if (inCell !== state.suppressDuringTableDrag) {
          view.dispatch(view.state.tr.setMeta(cappedTableResizingKey, { setSuppressDuringTableDrag: inCell }));
        }
      }
      return false;
    }
    this.startDrag(view, event, state.activeHandle);
    event.preventDefault();
    return true;
  }

  private tableParts(handleCellPos: number) {
    const $cell = this.view.state.doc.resolve(handleCellPos);
    const tablePos = $cell.before(-1);
    const wrapper = this.view.nodeDOM(tablePos) as HTMLElement | null;
    const table = wrapper?.querySelector("table") ?? null;
    const colgroup = table?.querySelector("colgroup") ?? null;
    return { $cell, tablePos, wrapper, table, colgroup };
  }

  private startDrag(view: EditorView, event: MouseEvent, handleCellPos: number): void {
    const { $cell, wrapper, colgroup } = this.tableParts(handleCellPos);
    const map = TableMap.get($cell.node(-1));
    const offset = $cell.pos - $cell.start(-1);
    const targetCol = map.colCount(offset) + ($cell.nodeAfter?.attrs.colspan ?? 1) - 1;
    const area = wrapper?.closest(".editor-content-area") ?? null;
    wrapper?.setAttribute("data-table-resizing", "true");
    area?.setAttribute("data-table-column-resizing", "true");
    this.dragMarked = [wrapper, area].filter((element): element is Element => element !== null);
    const min = this.options.defaultCellMinWidth;
    const cols = colgroup ? Array.from(colgroup.children) as HTMLElement[] : [];
    const startWidths = Array.from({ length: map.width }, (_, index) => {
      const col = cols[index];
      if (!col) return min;
      const inline = Number.parseFloat(col.style.width);
      const width = Number.isFinite(inline) && inline > 0 ? inline : Number.parseFloat(getComputedStyle(col).width);
      return Math.max(min, Math.round(Number.isFinite(width) ? width : min));
    });
    const record: DragRecord = { startX: event.clientX, handleCellPos, targetCol, startWidths };
    view.dispatch(view.state.tr.setMeta(cappedTableResizingKey, { setDragging: record }));
    this.lastX = event.clientX;
    this.preview(record, event.clientX);

    const move = (moveEvent: MouseEvent) => {
      if (moveEvent.buttons === 0) {
        finish();
        return;
      }
      this.lastX = moveEvent.clientX;
      this.preview(record, moveEvent.clientX);
    };
    const hidden = () => {
      if (document.visibilityState === "hidden") finish();
    };
    const ends: Array<[EventTarget | undefined, string, EventListener]> = [
      [window, "pointermove", move as EventListener],
      [window, "mousemove", move as EventListener],
      [window, "mouseup", () => finish()],
      [window, "pointerup", () => finish()],
      [window, "pointercancel", () => finish()],
      [window, "dragend", () => finish()],
      [window, "blur", () => finish()],
      [window, "resize", () => finish()],
      [window.visualViewport ?? undefined, "resize", () => finish()],
      [document, "visibilitychange", hidden],
    ];
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      for (const [target, type, listener] of ends) target?.removeEventListener(type, listener);
      cancelAnimationFrame(this.dragFrame);
      this.endDrag = null;
      this.commit(record);
    };
    for (const [target, type, listener] of ends) target?.addEventListener(type, listener);
    this.endDrag = finish;
    const follow = () => {
      this.positionGuide();
      this.dragFrame = requestAnimationFrame(follow);
    };
    this.dragFrame = requestAnimationFrame(follow);
  }

  private preview(record: DragRecord, x: number): void {
    const { table, colgroup } = this.tableParts(record.handleCellPos);
    if (!table || !colgroup) return;
    const min = this.options.cellMinWidth;
    applyColumnWidths(table, colgroup as HTMLTableColElement, previewWidths(record.startWidths, record.targetCol, x - record.startX, min));
  }

  private commit(record: DragRecord): void {
    const view = this.view;
    if (this.destroyed || !resizeState(view.state)?.dragging) return;
    this.preview(record, this.lastX);
    const { tablePos, wrapper, colgroup } = this.tableParts(record.handleCellPos);
    const min = this.options.defaultCellMinWidth;
    const widths = colgroup
      ? (Array.from(colgroup.children) as HTMLElement[]).map((col) => Math.max(min, Math.round(Number.parseFloat(col.style.width) || min)))
      : record.startWidths;
    const tr = commitColumnWidths(view.state.tr, tablePos, widths);
    view.dispatch(tr.setMeta(cappedTableResizingKey, { setDragging: null }));
    wrapper?.removeAttribute("data-table-resizing");
    wrapper?.closest(".editor-content-area")?.removeAttribute("data-table-column-resizing");
    this.unmarkDrag();
  }

  private unmarkDrag(): void {
    for (const element of this.dragMarked) {
      element.removeAttribute("data-table-resizing");
      element.removeAttribute("data-table-column-resizing");
    }
    this.dragMarked = [];
  }

  readonly scheduleGuide = () => {
    cancelAnimationFrame(this.frame);
    this.frame = requestAnimationFrame(() => this.positionGuide());
  };

  private positionGuide(): void {
    const view = this.view;
    const state = this.state;
    if (!state) return;
    const handle = state.dragging ? state.dragging.handleCellPos : state.activeHandle;
    const active = handle !== -1 && !state.suppressDuringTableDrag;
    this.guide.classList.toggle("tableResizeGuide--visible", active);
    this.guide.classList.toggle("tableResizeGuide--dragging", state.dragging !== null);
    if (!active) return;
    const cellDom = view.nodeDOM(handle);
    if (!(cellDom instanceof HTMLElement)) return;
    const container = cellDom.closest<HTMLElement>(".tableScrollContainer");
    const table = cellDom.closest("table");
    if (!container || !table) return;
    if (this.guideContainer !== container) {
      this.guideContainer?.removeEventListener("scroll", this.scheduleGuide);
      container.appendChild(this.guide);
      container.addEventListener("scroll", this.scheduleGuide);
      this.guideContainer = container;
    }
    const origin = container.getBoundingClientRect();
    const cellRect = cellDom.getBoundingClientRect();
    const tableRect = table.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    const clamp = (value: number, max: number) => Math.min(Math.max(value, 0), max);
    const x = roundToDevicePixels(clamp(cellRect.right - origin.left + container.scrollLeft, container.scrollWidth), ratio);
    const top = roundToDevicePixels(clamp(tableRect.top - origin.top + container.scrollTop, container.scrollHeight), ratio);
    const bottom = roundToDevicePixels(clamp(tableRect.bottom - origin.top + container.scrollTop, container.scrollHeight), ratio);
    this.guide.style.left = `${x}px`;
    this.guide.style.top = `${top}px`;
    this.guide.style.height = `${Math.max(0, bottom - top)}px`;
  }

  destroy(): void {
    this.destroyed = true;
    this.endDrag?.();
    cancelAnimationFrame(this.frame);
    cancelAnimationFrame(this.dragFrame);
    for (const type of END_EVENTS) window.removeEventListener(type, this.released, true);
    window.removeEventListener("resize", this.scheduleGuide);
    window.visualViewport?.removeEventListener("resize", this.scheduleGuide);
    window.removeEventListener(ZOOM_CHANGED_EVENT, this.scheduleGuide);
    this.guideContainer?.removeEventListener("scroll", this.scheduleGuide);
    this.guide.remove();
    // Only what a drag marked is unmarked: the plugins are replaced while a page opens, and a
    // search of the whole page for the marks then would cost a long page dearly.
    this.unmarkDrag();
  }
}
