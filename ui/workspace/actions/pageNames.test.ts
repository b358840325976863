import { describe, expect, test } from "vitest";
import { duplicateDocument, duplicateTitle } from "./pageNames";
import { cleanName } from "./pageNames";

describe("duplicate titles", () => {
  test.each([
    ["Meeting (2) with (1) and (2) taken", "Meeting (2)", ["Meeting (1)", "Meeting (2)"], "Meeting (3)"],
    ["Meeting with no numbered one", "Meeting", ["Meeting"], "Meeting (1)"],
    ["an empty title", "", ["Untitled (1)"], "Untitled (2)"],
    ["the suffix may follow blanks", "Plan  (7)", [], "Plan (1)"],
    ["a suffix that is not a number stays", "Plan (x)", [], "Plan (x) (1)"],
  ])("%s", (_name, base, taken, expected) => {
    expect(duplicateTitle(base, taken)).toBe(expected);
  });
});

test("the duplicate's title node is fresh, without the source's attributes; the source is untouched", () => {
  const source = {
    type: "doc",
    content: [
      { type: "title", attrs: { dir: "rtl" }, content: [{ type: "text", text: "Plan" }] },
      { type: "paragraph", content: [{ type: "text", text: "Body" }] },
    ],
  };
  const copy = duplicateDocument(source, "Plan (1)") as typeof source;
  expect(copy.content[0]).toEqual({ type: "title", content: [{ type: "text", text: "Plan (1)" }] });
  expect(copy.content[1]).toEqual(source.content[1]);
  expect(copy.content[1]).not.toBe(source.content[1]);
  expect(source.content[0].attrs).toEqual({ dir: "rtl" });
});

test("names typed in the sidebar are collapsed and trimmed", () => {
  expect(cleanName("  Ideas   2024 ")).toBe("Ideas 2024");
});
