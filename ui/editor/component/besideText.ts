import { TextSelection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/**
 * Presses beside the text: in the margins of the column and of the pane around it, level with
 * a line. Such a press puts the caret at that line's nearest point, as a press on the line
 * itself would, and a drag from there selects; a press above the first line or below the last
 * is left to the host (it takes the focus away).
 */

/** The vertical extent of the text's lines: the first block's top to the last block's bottom. */
function linesExtent(view: EditorView): { top: number; bottom: number } | null {
  const first = view.dom.firstElementChild;
  const last = view.dom.lastElementChild;
  if (!first || !last) return null;
  const top = first.getBoundingClientRect().top;
  const bottom = last.getBoundingClientRect().bottom;
  return bottom > top ? { top, bottom } : null;
}

/**
 * The document position nearest to a point level with a line of the text: the point is moved
 * sideways into the text's box first. Null when the point is above or below every line.
 */
export function positionBesideText(view: EditorView, clientX: number, clientY: number): number | null {
  const lines = linesExtent(view);
  if (!lines || clientY < lines.top || clientY >= lines.bottom) return null;
  return nearestPosition(view, clientX, clientY);
}

function nearestPosition(view: EditorView, clientX: number, clientY: number): number | null {
  const box = view.dom.getBoundingClientRect();
  if (!(box.right - box.left > 2)) return null;
  const left = Math.min(Math.max(clientX, box.left + 1), box.right - 1);
  return view.posAtCoords({ left, top: clientY })?.pos ?? null;
}

function selectBetween(view: EditorView, anchor: number, head: number): void {
  const { doc } = view.state;
  const clamp = (pos: number) => Math.min(Math.max(pos, 0), doc.content.size);
  const selection = TextSelection.between(doc.resolve(clamp(anchor)), doc.resolve(clamp(head)));
  if (!view.state.selection.eq(selection)) view.dispatch(view.state.tr.setSelection(selection));
}

/** True when the point lies on the pane's own scroll bar rather than in its content. */
function onScrollBar(pane: HTMLElement, clientX: number, clientY: number): boolean {
  const box = pane.getBoundingClientRect();
  return clientX >= box.left + pane.clientLeft + pane.clientWidth || clientY >= box.top + pane.clientTop + pane.clientHeight;
}

/**
 * Listens on `pane` (the host's scrolling element around the editor) for presses on one of
 * the `background` elements (the pane and the editor's elements around its text). Returns the
 * function that stops listening.
 */
export function listenForPressesBesideText(
  view: EditorView,
  pane: HTMLElement,
  background: readonly (Element | null)[],
): () => void {
  let stopDrag: (() => void) | null = null;

  const pressed = (event: MouseEvent) => {
    if (event.button !== 0 || event.defaultPrevented || !view.editable) return;
    if (!background.includes(event.target as Element | null)) return;
    if (onScrollBar(pane, event.clientX, event.clientY)) return;
    const head = positionBesideText(view, event.clientX, event.clientY);
    if (head === null) return;
    // The press is the editor's now: no native selection, and the host does not blur.
    event.preventDefault();
    const anchor = event.shiftKey ? view.state.selection.anchor : head;
    selectBetween(view, anchor, head);
    view.focus();

    stopDrag?.();
    const moved = (move: MouseEvent) => {
      if ((move.buttons & 1) === 0) {
        stop();
        return;
      }
      const lines = linesExtent(view);
      if (!lines) return;
      const y = Math.min(Math.max(move.clientY, lines.top), lines.bottom - 1);
      const to = nearestPosition(view, move.clientX, y);
      if (to !== null) selectBetween(view, anchor, to);
    };
    const stop = () => {
      window.removeEventListener("mousemove", moved, true);
      window.removeEventListener("mouseup", stop, true);
      window.removeEventListener("blur", stop);
      if (stopDrag === stop) stopDrag = null;
    };
    window.addEventListener("mousemove", moved, true);
    window.addEventListener("mouseup", stop, true);
    window.addEventListener("blur", stop);
    stopDrag = stop;
  };

  pane.addEventListener("mousedown", pressed);
  return () => {
    pane.removeEventListener("mousedown", pressed);
    stopDrag?.();
  };
}
