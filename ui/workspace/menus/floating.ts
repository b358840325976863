import type { Middleware } from "@floating-ui/react";
import type { Point, Size } from "./placement";

/**
 * A Floating UI middleware that hands the measured size of the floating element and the
 * window's size to one of our placement rules, which gives the final coordinates.
 */
export function exactPlacement(place: (floating: Size, view: Size) => Point & { side?: string }): Middleware {
  return {
    name: "exactPlacement",
    fn({ rects }) {
      const view = { width: window.innerWidth, height: window.innerHeight };
      const { x, y, side } = place({ width: rects.floating.width, height: rects.floating.height }, view);
      return { x, y, data: { side } };
    },
  };
}

/** A zero-size reference at a window point, for menus opened at the pointer. */
export function pointReference(x: number, y: number) {
  return {
    getBoundingClientRect: () => ({ x, y, left: x, top: y, right: x, bottom: y, width: 0, height: 0 }) as DOMRect,
  };
}
