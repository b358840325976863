import type { MouseEvent as ReactMouseEvent } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { startDragging } from "../../shell/window";

/**
 * A press on a top strip: the primary button outside `data-no-drag` starts a window drag; the
 * second press of a double click is left to the host's drag region, which toggles maximise.
 */
export function handleTopStripPress(event: ReactMouseEvent | MouseEvent): void {
  if (event.button !== 0 || !hasNativeBridge()) return;
  const target = event.target;
  if (target instanceof Element && target.closest("[data-no-drag]")) return;
  if (event.detail >= 2) return;
  event.preventDefault();
  event.stopPropagation();
  void startDragging().catch(() => undefined);
}
