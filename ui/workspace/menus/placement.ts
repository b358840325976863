// Where the move-to submenu and hover tooltips go inside the window (row menus use the shared
// placeMenuInViewport). Pure functions of
// the wanted point or anchor, the floating element's size and the window's size; the Floating UI
// middleware in floating.ts feeds them the measured sizes.

import { MENU_VIEWPORT_MARGIN as MENU_MARGIN } from "../settings/constants";
const SUBMENU_GAP = 4;
const TOOLTIP_MARGIN = 10;
const TOOLTIP_GAP = 10;

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface AnchorRect {
  top: number;
  left: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), Math.max(low, high));

export interface SubmenuAnchor {
  left: number;
  right: number;
  top: number;
}

/** The anchor the submenu keeps for its trigger item: its sides, and its top lifted by 4 px. */
export function submenuAnchorFromRect(rect: { left: number; right: number; top: number }): SubmenuAnchor {
  return { left: rect.left, right: rect.right, top: rect.top - SUBMENU_GAP };
}

/** The submenu opens to the right of its item, or to the left when the right would pass the edge. */
export function placeSubmenu(anchor: SubmenuAnchor, menu: Size, view: Size): Point {
  const right = anchor.right + SUBMENU_GAP;
  const wanted = right + menu.width <= view.width - MENU_MARGIN ? right : anchor.left - menu.width - SUBMENU_GAP;
  return {
    x: clamp(wanted, MENU_MARGIN, view.width - menu.width - MENU_MARGIN),
    y: clamp(anchor.top, MENU_MARGIN, view.height - menu.height - MENU_MARGIN),
  };
}

export type TooltipPlacement = "right" | "bottom";
export type TooltipSide = "right" | "left" | "bottom" | "top";

export interface TooltipLayout extends Point {
  side: TooltipSide;
}

export function placeTooltip(anchor: AnchorRect, placement: TooltipPlacement, tip: Size, view: Size): TooltipLayout {
  const maxX = Math.max(TOOLTIP_MARGIN, view.width - tip.width - TOOLTIP_MARGIN);
  const maxY = Math.max(TOOLTIP_MARGIN, view.height - tip.height - TOOLTIP_MARGIN);
  let side: TooltipSide;
  let x: number;
  let y: number;
  if (placement === "right") {
    side = "right";
    x = anchor.right + TOOLTIP_GAP;
    if (x + tip.width > view.width - TOOLTIP_MARGIN) {
      side = "left";
      x = anchor.left - tip.width - TOOLTIP_GAP;
    }
    y = anchor.top + (anchor.height - tip.height) / 2;
  } else {
    side = "bottom";
    x = anchor.left + (anchor.width - tip.width) / 2;
    y = anchor.bottom + TOOLTIP_GAP;
    if (y + tip.height > view.height - TOOLTIP_MARGIN) {
      side = "top";
      y = anchor.top - tip.height - TOOLTIP_GAP;
    }
  }
  return { side, x: clamp(x, TOOLTIP_MARGIN, maxX), y: clamp(y, TOOLTIP_MARGIN, maxY) };
}

/** Small tooltips start a little smaller, so every tooltip appears to grow by about the same few pixels. */
export function tooltipStartScale(tip: Size): number {
  const area = Math.sqrt(tip.width * tip.height);
  return Math.max(0.9, 1 - Math.min(0.105, Math.max(0.012, 4.5 / Math.max(1, area))));
}
