import { MENU_VIEWPORT_MARGIN } from "../settings/constants";

/** Keeps a menu inside the window: clamped sideways, opened upwards when it would pass the bottom. */
export function placeMenuInViewport(
  x: number,
  y: number,
  width: number,
  height: number,
  viewport: { width: number; height: number } = { width: window.innerWidth, height: window.innerHeight },
): { x: number; y: number } {
  const m = MENU_VIEWPORT_MARGIN;
  const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), Math.max(low, high));
  const left = clamp(x, m, viewport.width - width - m);
  const wantedTop = y + height > viewport.height - m ? y - height : y;
  return { x: left, y: clamp(wantedTop, m, viewport.height - height - m) };
}
