import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { setWebviewZoom } from "../../shell/window";
import { MAC_TITLEBAR_HEIGHT, ZOOM_DEFAULT, ZOOM_STEP } from "../settings/constants";
import { clampZoomScale, readStoredZoomScale, storeZoomScale } from "../settings/localStores";

const SAME = 0.001;

export const ZOOM_CHANGED_EVENT = "velmor:zoom-changed";

/** The factor one step away; the same factor when the bound is reached. */
export function steppedZoom(scale: number, direction: 1 | -1): number {
  const next = clampZoomScale(scale + direction * ZOOM_STEP);
  return Math.abs(next - scale) < SAME ? scale : next;
}

/** The key's zoom action: Command or Control held, Option not. */
export function zoomKeyAction(event: Pick<KeyboardEvent, "key" | "metaKey" | "ctrlKey" | "altKey">): "in" | "out" | "reset" | null {
  if (!(event.metaKey || event.ctrlKey) || event.altKey) return null;
  switch (event.key) {
    case "=":
    case "+":
    case "Add":
      return "in";
    case "-":
    case "_":
    case "Subtract":
      return "out";
    case "0":
      return "reset";
    default:
      return null;
  }
}

function apply(container: HTMLElement | null, scale: number): void {
  if (hasNativeBridge()) void setWebviewZoom(scale).catch(() => undefined);
  const shown = Number.isFinite(scale) && scale > 0 ? scale : 1;
  if (container) {
    container.style.setProperty("--webview-zoom-scale", String(scale));
    // The strip keeps 32 points on screen at any zoom.
    container.style.setProperty("--mac-titlebar-height-effective", `${MAC_TITLEBAR_HEIGHT / shown}px`);
  }
  window.dispatchEvent(new CustomEvent(ZOOM_CHANGED_EVENT, { detail: { scale } }));
  storeZoomScale(scale);
}

/** Zooms the whole interface in steps of 0.1 within 0.8–1.6, by keys and by the menu. Each change
 * is applied as it is made, so quick successive steps each reach the web view and the editor. */
export function useWebviewZoom(containerRef: RefObject<HTMLElement | null>) {
  const [zoomScale, setZoomScale] = useState(readStoredZoomScale);
  const current = useRef(zoomScale);

  useEffect(() => {
    apply(containerRef.current, current.current);
  }, [containerRef]);

  const change = useCallback(
    (next: number) => {
      if (Math.abs(next - current.current) < SAME) return;
      current.current = next;
      setZoomScale(next);
      apply(containerRef.current, next);
    },
    [containerRef],
  );

  const adjustZoomScale = useCallback((direction: 1 | -1) => change(steppedZoom(current.current, direction)), [change]);
  const resetZoomScale = useCallback(() => change(ZOOM_DEFAULT), [change]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = zoomKeyAction(event);
      if (!action) return;
      event.preventDefault();
      if (action === "reset") resetZoomScale();
      else adjustZoomScale(action === "in" ? 1 : -1);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [adjustZoomScale, resetZoomScale]);

  return { zoomScale, adjustZoomScale, resetZoomScale };
}
