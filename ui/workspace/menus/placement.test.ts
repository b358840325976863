import { describe, expect, test } from "vitest";
import { placeSubmenu, placeTooltip, submenuAnchorFromRect, tooltipStartScale, type AnchorRect } from "./placement";

const view = { width: 800, height: 600 };

describe("the move-to submenu", () => {
  const anchor = submenuAnchorFromRect({ left: 100, right: 300, top: 204 });

  test("keeps the item's sides and lifts its top by 4 px", () => {
    expect(anchor).toEqual({ left: 100, right: 300, top: 200 });
  });

  test.each([
    ["opens to the right when it fits", anchor, { x: 304, y: 200 }],
    ["opens to the left of a menu near the right edge", { left: 500, right: 700, top: 200 }, { x: 296, y: 200 }],
    ["stays inside the bottom margin", { left: 100, right: 300, top: 550 }, { x: 304, y: 442 }],
  ])("%s", (_name, a, expected) => {
    expect(placeSubmenu(a, { width: 200, height: 150 }, view)).toEqual(expected);
  });
});

describe("tooltips", () => {
  const rect = (left: number, top: number, width = 100, height = 30): AnchorRect => ({
    left,
    top,
    width,
    height,
    right: left + width,
    bottom: top + height,
  });
  const tip = { width: 120, height: 40 };

  test.each([
    ["right of a row", rect(10, 100), "right", { side: "right", x: 120, y: 95 }],
    ["left when the right side has no room", rect(600, 100), "right", { side: "left", x: 470, y: 95 }],
    ["below a button", rect(100, 100), "bottom", { side: "bottom", x: 90, y: 140 }],
    ["above a button near the bottom edge", rect(100, 540), "bottom", { side: "top", x: 90, y: 490 }],
    ["clamped to the left margin", rect(0, 100, 20), "bottom", { side: "bottom", x: 10, y: 140 }],
  ] as const)("%s", (_name, anchor, placement, expected) => {
    expect(placeTooltip(anchor, placement, tip, view)).toEqual(expected);
  });

  test.each([
    [{ width: 1, height: 1 }, 0.9],
    [{ width: 100, height: 30 }, 1 - 4.5 / Math.sqrt(3000)],
    [{ width: 400, height: 400 }, 0.988],
  ])("start scale of %o", (size, expected) => {
    expect(tooltipStartScale(size)).toBeCloseTo(expected, 6);
  });
});
