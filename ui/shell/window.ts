import { nativeBridge } from "./bridge";
import { shellCall } from "./invoke";

/** The label of the window this page runs in ("main", "editor-…"), or "" outside the host. */
export function currentWindowLabel(): string {
  return nativeBridge()?.label ?? "";
}

export function setMinSize(width: number, height: number): Promise<void> {
  return shellCall("window.set_min_size", { width, height });
}

export function setSize(width: number, height: number): Promise<void> {
  return shellCall("window.set_size", { width, height });
}

export function setTitle(title: string): Promise<void> {
  return shellCall("window.set_title", { title });
}

export function innerSize(): Promise<{ width: number; height: number; scaleFactor: number }> {
  return shellCall("window.inner_size");
}
