// The host's window operations for pages: size, title, colours, zoom, new windows, drags and
// drops. Each acts on the calling window unless `label` names another. A page that subscribes
// with `onCloseRequested` holds its window's close requests and lets the window go itself.
import { nativeBridge } from "./bridge";
import { listen, type ShellEvent } from "./events";
import { shellCall } from "./invoke";

/** The label of the window this page runs in ("main", "editor-…"), or "" outside the host. */
export function currentWindowLabel(): string {
  return nativeBridge()?.label ?? "";
}

/** The attribute that makes an element a window drag handle (a double click toggles maximise). */
export const DRAG_REGION_ATTRIBUTE = "data-velmor-drag-region";

/** Operations act on this window unless `label` names another. */
type Target = { label?: string };

export function setMinSize(width: number, height: number, target: Target = {}): Promise<void> {
  return shellCall("window.set_min_size", { width, height, ...target });
}

export function setSize(width: number, height: number, target: Target = {}): Promise<void> {
  return shellCall("window.set_size", { width, height, ...target });
}

export function setTitle(title: string, target: Target = {}): Promise<void> {
  return shellCall("window.set_title", { title, ...target });
}

/** The interface area in physical pixels, and the scale from logical ones. */
export function innerSize(): Promise<{ width: number; height: number; scaleFactor: number }> {
  return shellCall("window.inner_size");
}

export function scaleFactor(): Promise<number> {
  return shellCall("window.scale_factor");
}

export interface WindowEntry {
  label: string;
}

export function allWindows(): Promise<WindowEntry[]> {
  return shellCall("window.list");
}

export function windowByLabel(label: string): Promise<WindowEntry | null> {
  return shellCall("window.get_by_label", { label });
}

export function setFocus(target: Target = {}): Promise<void> {
  return shellCall("window.set_focus", target);
}

/** Asks the window to close, as its close button would: a page listening for close requests
 * is asked first. */
export function closeWindow(target: Target = {}): Promise<void> {
  return shellCall("window.close", target);
}

/** Lets the window go at once, without asking its page. */
export function destroyWindow(target: Target = {}): Promise<void> {
  return shellCall("window.destroy", target);
}

/** Moves the window with the mouse button held since the press that called this. */
export function startDragging(): Promise<void> {
  return shellCall("window.start_dragging");
}

/** "#rrggbb": the window behind the page, its title bar and menu bar. */
export function setWindowBackgroundColor(color: string): Promise<void> {
  return shellCall("window.set_background_color", { color });
}

/** "#rrggbb": what the web view shows where the page paints nothing. */
export function setWebviewBackgroundColor(color: string): Promise<void> {
  return shellCall("webview.set_background_color", { color });
}

export function setWebviewZoom(scale: number): Promise<void> {
  return shellCall("webview.set_zoom", { scale });
}

export interface WindowOptions {
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  center?: boolean;
  titleBarStyle?: "overlay" | "visible";
  hiddenTitle?: boolean;
  resizable?: boolean;
  visible?: boolean;
  focus?: boolean;
}

/** Opens a window of the interface; `url` is relative to the interface's root. An open label
 * brings that window forward instead. */
export function createWindow(label: string, url: string, options: WindowOptions = {}): Promise<WindowEntry> {
  return shellCall("webview.create_window", { label, url, options });
}

/** Files dragged from elsewhere onto this window's web view. */
export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: { x: number; y: number } }
  | { type: "over"; position: { x: number; y: number } }
  | { type: "drop"; paths: string[]; position: { x: number; y: number } }
  | { type: "leave" };

export function onDragDropEvent(handler: (event: ShellEvent<DragDropEvent>) => void): Promise<() => void> {
  return listen<DragDropEvent>("velmor:drag-drop", handler);
}

/** Tells the drag's source whether the drop succeeded: only when something was inserted. */
export function finishFileDrop(inserted: boolean): Promise<void> {
  return shellCall<unknown>("window.finish_file_drop", { inserted }).then(() => undefined);
}

/**
 * While subscribed, the window's close requests (its close button, `closeWindow`) come here and
 * the window stays open until the handler lets it go with `destroyWindow`.
 */
export async function onCloseRequested(handler: () => void): Promise<() => void> {
  const release = await listen("velmor:close-requested", () => handler());
  try {
    await shellCall("event.listen", { event: "velmor:close-requested" });
  } catch (error) {
    release();
    throw error;
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    release();
    void shellCall("event.unlisten", { event: "velmor:close-requested" }).catch(() => undefined);
  };
}
