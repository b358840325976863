export type SlashPlacement = "above" | "below";

export interface CaretRect {
  left: number;
  top: number;
  bottom: number;
}

export interface Viewport {
  width: number;
  height: number;
}

export interface MenuPlacement {
  side: SlashPlacement;
  left: number;
  top: number;
  maxHeight: number;
  scrollMaxHeight: number;
}

const GAP = 10;
const MARGIN = 12;

/**
 * Where the menu goes beside the caret. The side is chosen once per opening (`fixedSide`
 * keeps an earlier choice); the menu's height is its measured height.
 */
export function placeSlashMenu(
  caret: CaretRect,
  menu: { width: number; height: number },
  viewport: Viewport,
  fixedSide: SlashPlacement | null,
): MenuPlacement {
  const spaceBelow = viewport.height - caret.bottom - GAP - MARGIN;
  const spaceAbove = caret.top - GAP - MARGIN;
  const side: SlashPlacement =
    fixedSide ?? (spaceBelow < menu.height && spaceAbove > spaceBelow ? "above" : "below");
  const available = side === "above" ? spaceAbove : spaceBelow;
  const maxHeight = Math.max(120, Math.min(221, Math.floor(available)));
  const height = Math.min(menu.height, maxHeight);
  const left = Math.min(Math.max(caret.left, MARGIN), viewport.width - menu.width - MARGIN);
  const top =
    side === "above"
      ? Math.max(MARGIN, caret.top - height - GAP)
      : Math.min(caret.bottom + GAP, viewport.height - height - MARGIN);
  return { side, left, top, maxHeight, scrollMaxHeight: Math.max(80, maxHeight - 8) };
}
