// The sidebar's width bounds, which follow the window: the editor always keeps its minimum.
import {
  EDITOR_MIN_WIDTH,
  PANE_DIVIDER_WIDTH,
  SIDEBAR_MAX_WIDTH,
  SIDEBAR_MIN_WIDTH,
} from "../settings/constants";

export const MIN_WINDOW_WIDTH_WITH_SIDEBAR = SIDEBAR_MIN_WIDTH + PANE_DIVIDER_WIDTH + EDITOR_MIN_WIDTH;
export const MIN_WINDOW_WIDTH_WITHOUT_SIDEBAR = EDITOR_MIN_WIDTH;
export const MIN_WINDOW_HEIGHT = 400;

/** A width for a window `windowWidth` px wide: whole pixels, 175 at least, and room left for the editor. */
export function clampSidebarWidthToWindow(width: number, windowWidth: number): number {
  const upper = Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, windowWidth - PANE_DIVIDER_WIDTH - EDITOR_MIN_WIDTH));
  return Math.min(Math.max(Math.round(width), SIDEBAR_MIN_WIDTH), upper);
}

/** The window's minimum size while the sidebar is open or closed. */
export function windowMinimumSize(sidebarOpen: boolean): { width: number; height: number } {
  return { width: sidebarOpen ? MIN_WINDOW_WIDTH_WITH_SIDEBAR : MIN_WINDOW_WIDTH_WITHOUT_SIDEBAR, height: MIN_WINDOW_HEIGHT };
}
