import { describe, expect, test } from "vitest";
import { listStyleFamily, nextListFamily, readListMarker, toLetterSequence, toListNumber, toRomanNumeral } from "./listNumbering";

describe("list numbering", () => {
  test.each([
    [null, "decimal"],
    [undefined, "decimal"],
    [1, "decimal"],
    ["a", "lettered"],
    [" A ", "lettered"],
    ["i", "roman"],
    ["I", "roman"],
    ["1", "decimal"],
    ["x", "decimal"],
    ["", "decimal"],
  ])("listStyleFamily(%j) is %s", (type, family) => {
    expect(listStyleFamily(type)).toBe(family);
  });

  test("families cycle decimal, lettered, roman", () => {
    expect([nextListFamily("decimal"), nextListFamily("lettered"), nextListFamily("roman")]).toEqual([
      "lettered",
      "roman",
      "decimal",
    ]);
  });

  test.each([
    [3, 3],
    [3.9, 3],
    [0, 1],
    [-5, 1],
    [Infinity, 1],
    ["4", 1],
    [null, 1],
  ])("toListNumber(%j) is %d", (value, expected) => {
    expect(toListNumber(value)).toBe(expected);
  });

  test.each([
    [1, "i"],
    [4, "iv"],
    [9, "ix"],
    [14, "xiv"],
    [40, "xl"],
    [99, "xcix"],
    [200, "cc"],
    [1994, "mcmxciv"],
    [0, "i"],
    ["seven", "i"],
  ])("toRomanNumeral(%j) is %s", (value, expected) => {
    expect(toRomanNumeral(value)).toBe(expected);
  });

  test.each([
    [1, "a"],
    [26, "z"],
    [27, "aa"],
    [52, "az"],
    [53, "ba"],
    [702, "zz"],
    [703, "aaa"],
    [0, "a"],
  ])("toLetterSequence(%j) is %s", (value, expected) => {
    expect(toLetterSequence(value)).toBe(expected);
  });

  test.each([
    ["12", { family: "decimal", number: 12 }],
    ["a", { family: "lettered", number: 1 }],
    ["D", { family: "lettered", number: 4 }],
    ["m", { family: "lettered", number: 13 }],
    ["i", { family: "roman", number: 1 }],
    ["c", { family: "roman", number: 100 }],
    ["l", { family: "roman", number: 50 }],
    ["cc", { family: "roman", number: 200 }],
    ["xiv", { family: "roman", number: 14 }],
    ["cci", null],
    ["ab", null],
    ["", null],
    ["  ", null],
    ["1a", null],
    ["é", null],
  ])("readListMarker(%j)", (marker, expected) => {
    expect(readListMarker(marker)).toEqual(expected);
  });
});
