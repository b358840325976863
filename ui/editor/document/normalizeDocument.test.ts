import { describe, expect, test } from "vitest";
import { normalizeDocument } from "./normalizeDocument";

const EMPTY = { type: "doc", content: [{ type: "title" }, { type: "paragraph" }] };
const text = (value: string) => ({ type: "text", text: value });

describe("normalizeDocument", () => {
  test.each([
    ["null", null],
    ["a string", "hello"],
    ["a number", 7],
    ["an array", [{ type: "paragraph" }]],
    ["an empty object", {}],
    ["another root type", { type: "paragraph", content: [] }],
    ["a doc without content", { type: "doc" }],
    ["a doc whose content is not an array", { type: "doc", content: { type: "title" } }],
    ["a doc with empty content", { type: "doc", content: [] }],
  ])("%s loads as the empty document", (_label, value) => {
    expect(JSON.stringify(normalizeDocument(value))).toBe(JSON.stringify(EMPTY));
  });

  test.each([
    {
      label: "a leading level-1 heading becomes the title, attributes dropped",
      input: [{ type: "heading", attrs: { level: 1, blockId: "blk_1" }, content: [text("Plans")] }, { type: "paragraph" }],
      expected: [{ type: "title", content: [text("Plans")] }, { type: "paragraph" }],
    },
    {
      label: "a leading paragraph with an indent becomes the title and loses the indent",
      input: [{ type: "paragraph", attrs: { indent: 3, dir: "rtl" }, content: [text("Hi")] }, { type: "paragraph" }],
      expected: [{ type: "title", content: [text("Hi")] }, { type: "paragraph" }],
    },
    {
      label: "a leading level-2 heading stays, an empty title goes before it",
      input: [{ type: "heading", attrs: { level: 2 }, content: [text("Sub")] }],
      expected: [{ type: "title" }, { type: "heading", attrs: { level: 2 }, content: [text("Sub")] }],
    },
    {
      label: "a heading whose level is the text 1 is not a title",
      input: [{ type: "heading", attrs: { level: "1" } }],
      expected: [{ type: "title" }, { type: "heading", attrs: { level: "1" } }],
    },
    {
      label: "a title alone gets an empty paragraph after it",
      input: [{ type: "title", content: [text("Only")] }],
      expected: [{ type: "title", content: [text("Only")] }, { type: "paragraph" }],
    },
    {
      label: "a leading table gets a title and nothing is appended",
      input: [{ type: "table", content: [] }],
      expected: [{ type: "title" }, { type: "table", content: [] }],
    },
    {
      label: "an existing title keeps its attributes",
      input: [{ type: "title", attrs: { blockId: "blk_t" } }, { type: "paragraph" }],
      expected: [{ type: "title", attrs: { blockId: "blk_t" } }, { type: "paragraph" }],
    },
    {
      label: "a leading paragraph alone becomes the title and a paragraph is appended",
      input: [{ type: "paragraph", content: [text("x")] }],
      expected: [{ type: "title", content: [text("x")] }, { type: "paragraph" }],
    },
    {
      label: "a first node that is not an object gets a title before it",
      input: ["junk"],
      expected: [{ type: "title" }, "junk"],
    },
  ])("$label", ({ input, expected }) => {
    expect(normalizeDocument({ type: "doc", content: input }).content).toEqual(expected);
  });

  test("keeps the root's other keys and never touches nested nodes or the input", () => {
    const nested = { type: "blockquote", content: [{ type: "paragraph", attrs: { indent: 2 } }] };
    const input = { type: "doc", version: 4, content: [{ type: "paragraph", attrs: { indent: 1 } }, nested] };
    const snapshot = JSON.stringify(input);
    const result = normalizeDocument(input);
    expect(result).toEqual({ type: "doc", version: 4, content: [{ type: "title" }, nested] });
    expect(JSON.stringify(input)).toBe(snapshot);
  });

  test("writes keys in the stored order: type first, then the node's other keys", () => {
    const result = normalizeDocument({ content: [{ content: [text("a")], type: "paragraph" }], type: "doc" });
    expect(JSON.stringify(result)).toBe('{"content":[{"content":[{"type":"text","text":"a"}],"type":"title"},{"type":"paragraph"}],"type":"doc"}');
  });
});
