import { describe, expect, test } from "vitest";
import { clampSidebarWidthToWindow, windowMinimumSize } from "./sidebarWidth";

describe("sidebar width in a window", () => {
  test.each([
    [420, 1000, 420],
    [500, 1000, 420],
    [420, 600, 349],
    [300, 400, 175],
    [400, 500, 249],
    [270, 1000, 270],
    [100, 1000, 175],
    [300.6, 1000, 301],
  ])("width %d in a %d px window gives %d", (width, windowWidth, expected) => {
    expect(clampSidebarWidthToWindow(width, windowWidth)).toBe(expected);
  });

  test("the window's minimum follows the sidebar", () => {
    expect(windowMinimumSize(true)).toEqual({ width: 426, height: 400 });
    expect(windowMinimumSize(false)).toEqual({ width: 250, height: 400 });
  });
});
