import { describe, expect, test, vi } from "vitest";
import { createBlockId, presentBlockId } from "./blockId";
import { directionOfText } from "./direction";
import { normalizeAlign, normalizeCrop, normalizeWidthPct, roundCrop } from "./figureValues";

describe("createBlockId", () => {
  test("is blk_ and 32 lower-case hex digits, different every time", () => {
    const ids = new Set(Array.from({ length: 20 }, () => createBlockId()));
    expect(ids.size).toBe(20);
    for (const id of ids) expect(id).toMatch(/^blk_[0-9a-f]{32}$/);
  });

  test("falls back to time and random base-36 digits without a UUID source", () => {
    vi.stubGlobal("crypto", undefined);
    try {
      expect(createBlockId()).toMatch(/^blk_[0-9a-z]{9,17}$/);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  test.each([
    ["blk_a", "blk_a"],
    ["  blk_a ", "blk_a"],
    ["   ", null],
    ["", null],
    [null, null],
    [12, null],
  ])("presentBlockId(%j) is %j", (value, expected) => {
    expect(presentBlockId(value)).toBe(expected);
  });
});

describe("direction rule", () => {
  test.each([
    ["Latin text", "hello world", null],
    ["one Hebrew letter among Latin text", "plan \u05d0 here", "rtl"],
    ["Arabic", "\u0645\u0631\u062d\u0628\u0627", "rtl"],
    ["Syriac", "\u0710", "rtl"],
    ["Thaana", "\u0780", "rtl"],
    ["NKo", "\u07c0", "rtl"],
    ["Arabic Extended-A", "\u08a0", "rtl"],
    ["Hebrew presentation forms", "\ufb1d", "rtl"],
    ["Arabic presentation forms", "\ufdff", "rtl"],
    ["a byte-order mark alone", "\ufeff", "rtl"],
    ["the unit before the Hebrew block", "\u058f", null],
    ["the gap after NKo", "\u0800", null],
    ["the unit after the last range", "\uff00", null],
    ["empty text", "", null],
  ])("%s", (_label, text, expected) => {
    expect(directionOfText(text)).toBe(expected);
  });
});

describe("figure value rules", () => {
  test.each([
    [3, 10],
    [250, 100],
    [55.4, 55],
    [55.5, 56],
    [10, 10],
    [-Infinity, 10],
    [Infinity, 100],
    [Number.NaN, 100],
    ["50", 100],
    [null, 100],
    [undefined, 100],
  ])("widthPct %s reads as %s", (value, expected) => {
    expect(normalizeWidthPct(value)).toBe(expected);
  });

  test.each([
    ["left", "left"],
    ["center", "center"],
    ["right", "right"],
    ["full", "full"],
    ["Center", "left"],
    ["middle", "left"],
    [null, "left"],
  ])("align %j reads as %j", (value, expected) => {
    expect(normalizeAlign(value)).toBe(expected);
  });

  const UNCROPPED = { cropX: null, cropY: null, cropW: null, cropH: null };

  test.each([
    ["all four missing", {}, UNCROPPED],
    ["cropY missing", { cropX: 10, cropW: 50, cropH: 50 }, UNCROPPED],
    ["a text value", { cropX: "10", cropY: 0, cropW: 50, cropH: 50 }, UNCROPPED],
    ["an infinite value", { cropX: 0, cropY: 0, cropW: Infinity, cropH: 50 }, UNCROPPED],
    ["NaN", { cropX: 0, cropY: Number.NaN, cropW: 50, cropH: 50 }, UNCROPPED],
    ["a region inside the image", { cropX: 10, cropY: 20, cropW: 30, cropH: 40 }, { cropX: 10, cropY: 20, cropW: 30, cropH: 40 }],
    ["x past 95 and a width past the edge", { cropX: 97, cropY: 0, cropW: 50, cropH: 100 }, { cropX: 95, cropY: 0, cropW: 5, cropH: 100 }],
    ["negative origin and tiny size", { cropX: -4, cropY: -1, cropW: 1, cropH: 0 }, { cropX: 0, cropY: 0, cropW: 5, cropH: 5 }],
    ["height past the bottom", { cropX: 0, cropY: 60, cropW: 100, cropH: 70 }, { cropX: 0, cropY: 60, cropW: 100, cropH: 40 }],
  ])("crop: %s", (_label, values, expected) => {
    expect(normalizeCrop(values)).toEqual(expected);
  });

  test("crop tool values are rounded to two decimals and kept in bounds", () => {
    expect(roundCrop({ cropX: 12.3456, cropY: 0.004, cropW: 33.335, cropH: 120 })).toEqual({
      cropX: 12.35,
      cropY: 0,
      cropW: 33.34,
      cropH: 100,
    });
  });
});
