import { describe, expect, test } from "vitest";
import { countDocumentWords, documentPlainText, extractDocumentTitle } from "./documentText";

const text = (value: string, marks?: unknown[]) => (marks ? { type: "text", text: value, marks } : { type: "text", text: value });
const docWithTitle = (...content: unknown[]) => ({ type: "doc", content: [{ type: "title", content }, { type: "paragraph" }] });

describe("extractDocumentTitle", () => {
  test.each([
    ["plain text", docWithTitle(text("Meeting notes")), "Meeting notes"],
    ["pieces around a hard break joined by one space", docWithTitle(text("  Hello"), { type: "hardBreak" }, text("world  ")), "Hello world"],
    ["marked pieces joined by a space", docWithTitle(text("foo"), text("bar", [{ type: "bold" }])), "foo bar"],
    ["tabs, line breaks, no-break spaces and byte-order marks collapse", docWithTitle(text("a\t\n\u00a0\ufeffb")), "a b"],
    ["only spaces", docWithTitle(text("   ")), ""],
    ["an empty title", { type: "doc", content: [{ type: "title" }, { type: "paragraph" }] }, ""],
    ["100 letters keep their first 80", docWithTitle(text("x".repeat(100))), "x".repeat(80)],
    ["exactly 80 units stay whole", docWithTitle(text("y".repeat(80))), "y".repeat(80)],
    ["the cut keeps a trailing space it lands after", docWithTitle(text(`${"a".repeat(79)} bcd`)), `${"a".repeat(79)} `],
  ])("%s", (_label, doc, expected) => {
    expect(extractDocumentTitle(doc)).toBe(expected);
  });

  test("a cut that would split a surrogate pair ends before the pair", () => {
    const title = `${"a".repeat(79)}\u{1f600}tail`;
    const result = extractDocumentTitle(docWithTitle(text(title)));
    expect(result).toBe("a".repeat(79));
    expect(result.length).toBe(79);
  });

  test("a pair that fits whole is kept", () => {
    const title = `${"a".repeat(78)}\u{1f600}tail`;
    expect(extractDocumentTitle(docWithTitle(text(title)))).toBe(`${"a".repeat(78)}\u{1f600}`);
  });

  test.each([
    ["a first node that is a paragraph", { type: "doc", content: [{ type: "paragraph", content: [text("Not a title")] }] }],
    ["a first node that is a heading", { type: "doc", content: [{ type: "heading", attrs: { level: 1 }, content: [text("H")] }] }],
    ["no content", { type: "doc", content: [] }],
    ["not a document", { type: "title", content: [text("x")] }],
    ["null", null],
  ])("is empty for %s", (_label, doc) => {
    expect(extractDocumentTitle(doc)).toBe("");
  });
});

describe("documentPlainText and countDocumentWords", () => {
  const doc = {
    type: "doc",
    content: [
      { type: "title", content: [text("My page")] },
      { type: "paragraph", content: [text("foo"), text("bar", [{ type: "bold" }])] },
      { type: "bulletList", content: [{ type: "listItem", content: [{ type: "paragraph", content: [text("  one\ttwo ")] }] }] },
    ],
  };

  test("text nodes are always joined with one space and white space collapses", () => {
    expect(documentPlainText(doc)).toBe("My page foo bar one two");
  });

  test("a subtree gives only its own text", () => {
    expect(documentPlainText(doc.content[1])).toBe("foo bar");
  });

  test.each([
    ["the whole document, title included", doc, 6],
    ["the empty document", { type: "doc", content: [{ type: "title" }, { type: "paragraph" }] }, 0],
    ["only white space", { type: "doc", content: [{ type: "title", content: [text(" \n ")] }] }, 0],
    ["a value that is not a document", "text", 0],
  ])("counts words of %s", (_label, value, words) => {
    expect(countDocumentWords(value)).toBe(words);
  });
});
