import type { EditorView } from "@tiptap/pm/view";
import type { CellSelection } from "@tiptap/pm/tables";
import { coversWholeTable, isCellSelection, tableAround } from "./tableSelection";

export const ZOOM_CHANGED_EVENT = "velmor:zoom-changed";
const OVERLAY_CLASS = "tableSelectionOverlay";
const SNAP_PX = 0.75;

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function clearWrapper(wrapper: Element): void {
  wrapper.removeAttribute("data-table-cell-selection");
  wrapper.removeAttribute("data-table-selection-highlight");
  wrapper.querySelectorAll(`.${OVERLAY_CLASS}`).forEach((overlay) => overlay.remove());
}

function selectedCellsBox(view: EditorView, selection: CellSelection): Box | null {
  let box: Box | null = null;
  selection.forEachCell((_cell, pos) => {
    const dom = view.nodeDOM(pos);
    if (!(dom instanceof HTMLElement)) return;
    const rect = dom.getBoundingClientRect();
    if (rect.width <= 0 || rect.height <= 0) return;
    box = box
      ? {
          left: Math.min(box.left, rect.left),
          top: Math.min(box.top, rect.top),
          right: Math.max(box.right, rect.right),
          bottom: Math.max(box.bottom, rect.bottom),
        }
      : { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
  });
  return box;
}

/** The selection box clipped to the table, its sides snapped to the outer edge next to the border. */
export function snapToTable(box: Box, table: Box, border: Box): Box {
  const clipped = {
    left: Math.max(box.left, table.left),
    top: Math.max(box.top, table.top),
    right: Math.min(box.right, table.right),
    bottom: Math.min(box.bottom, table.bottom),
  };
  if (Math.abs(clipped.left - (table.left + border.left)) <= SNAP_PX) clipped.left = table.left;
  if (Math.abs(clipped.top - (table.top + border.top)) <= SNAP_PX) clipped.top = table.top;
  if (Math.abs(clipped.right - (table.right - border.right)) <= SNAP_PX) clipped.right = table.right;
  if (Math.abs(clipped.bottom - (table.bottom - border.bottom)) <= SNAP_PX) clipped.bottom = table.bottom;
  return clipped;
}

export function roundToDevicePixels(value: number, ratio: number): number {
  const dpr = Math.max(1, ratio || 1);
  return Math.round(value * dpr) / dpr;
}

interface Painted {
  wrapper: Element;
  container: HTMLElement;
  table: HTMLElement;
}

/**
 * Paints the box around a cell selection inside its table's scroll container, and answers the
 * table it was painted in. Only `previous` (the table painted last) is cleared; a page of a
 * thousand tables is then not visited on every keystroke.
 */
function paintCellSelectionOverlay(view: EditorView, fullHighlight: boolean, previous: Painted | null): Painted | null {
  if (previous) clearWrapper(previous.wrapper);
  const { selection } = view.state;
  if (!isCellSelection(selection)) return null;
  const at = tableAround(selection.$anchorCell);
  const tableDom = at ? view.nodeDOM(at.pos) : null;
  const wrapper = tableDom instanceof HTMLElement ? (tableDom.matches(".tableWrapper") ? tableDom : tableDom.closest(".tableWrapper")) : null;
  const tableElement = wrapper?.querySelector("table");
  const container = wrapper?.querySelector<HTMLElement>(".tableScrollContainer");
  if (!wrapper || !tableElement || !container) return null;
  const painted = { wrapper, container, table: tableElement };
  const box = selectedCellsBox(view, selection);
  if (!box) return painted;
  const tableRect = tableElement.getBoundingClientRect();
  const style = getComputedStyle(tableElement);
  const border = {
    left: parseFloat(style.borderLeftWidth) || 0,
    top: parseFloat(style.borderTopWidth) || 0,
    right: parseFloat(style.borderRightWidth) || 0,
    bottom: parseFloat(style.borderBottomWidth) || 0,
  };
  const snapped = snapToTable(box, tableRect, border);
  if (snapped.right <= snapped.left || snapped.bottom <= snapped.top) return painted;
  const origin = container.getBoundingClientRect();
  const clampX = (x: number) => Math.min(Math.max(x, 0), container.scrollWidth);
  const clampY = (y: number) => Math.min(Math.max(y, 0), container.scrollHeight);
  const ratio = window.devicePixelRatio;
  const left = roundToDevicePixels(clampX(snapped.left - origin.left + container.scrollLeft), ratio);
  const top = roundToDevicePixels(clampY(snapped.top - origin.top + container.scrollTop), ratio);
  const right = roundToDevicePixels(clampX(snapped.right - origin.left + container.scrollLeft), ratio);
  const bottom = roundToDevicePixels(clampY(snapped.bottom - origin.top + container.scrollTop), ratio);
  const overlay = document.createElement("div");
  overlay.className = OVERLAY_CLASS;
  Object.assign(overlay.style, {
    left: `${left}px`,
    top: `${top}px`,
    width: `${right - left}px`,
    height: `${bottom - top}px`,
  });
  container.appendChild(overlay);
  wrapper.setAttribute("data-table-cell-selection", "true");
  if (fullHighlight && coversWholeTable(selection)) wrapper.setAttribute("data-table-selection-highlight", "full");
  return painted;
}

function sameTable(a: Painted | null, b: Painted | null): boolean {
  return a?.wrapper === b?.wrapper && a?.container === b?.container && a?.table === b?.table;
}

/**
 * Keeps the overlay in step with the view: updates, size changes of the table it is painted in,
 * window resizes and zoom. Only that table is watched, so other tables cost nothing per frame.
 */
export function createOverlayPainter(view: EditorView, fullHighlight: () => boolean) {
  let frame = 0;
  let second = 0;
  let painted: Painted | null = null;
  const nextFrame = () => {
    cancelAnimationFrame(frame);
    frame = requestAnimationFrame(paint);
  };
  const observer = typeof ResizeObserver === "function" ? new ResizeObserver(nextFrame) : null;
  const paint = () => {
    const before = painted;
    painted = paintCellSelectionOverlay(view, fullHighlight(), before);
    if (!observer || sameTable(painted, before)) return;
    observer.disconnect();
    if (painted) for (const element of [painted.wrapper, painted.container, painted.table]) observer.observe(element);
  };
  const twoFrames = () => {
    cancelAnimationFrame(frame);
    cancelAnimationFrame(second);
    frame = requestAnimationFrame(() => {
      paint();
      second = requestAnimationFrame(paint);
    });
  };
  window.addEventListener("resize", twoFrames);
  window.visualViewport?.addEventListener("resize", twoFrames);
  window.addEventListener(ZOOM_CHANGED_EVENT, twoFrames);
  return {
    update() {
      paint();
    },
    destroy() {
      cancelAnimationFrame(frame);
      cancelAnimationFrame(second);
      observer?.disconnect();
      window.removeEventListener("resize", twoFrames);
      window.visualViewport?.removeEventListener("resize", twoFrames);
      window.removeEventListener(ZOOM_CHANGED_EVENT, twoFrames);
      // Only the table painted last can hold an overlay; the view's plugins are replaced while
      // a page opens, and a walk of every table then would cost a long page dearly.
      if (painted) clearWrapper(painted.wrapper);
      painted = null;
    },
  };
}
