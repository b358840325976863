// Round trips of generated input: any Markdown text exports stably, and any paragraph of
// marked text, whatever characters it holds, reads back as the same text with the same marks.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { DocumentMark, DocumentNode } from "../document/documentJson";
import { serializeJsonToMarkdown } from "./markdownExport";
import { markdownToDocument } from "./markdownToDocument";

const FRAGMENTS = [
  "*", "**", "_", "__", "~~", "`", "[", "]", "(", ")", "![", "](", "<", ">", "</", "<u>", "</u>", "<mark>", "<br>", "<b>",
  "#", "# ", "> ", "- ", "* ", "+ ", "1. ", "3) ", "- [ ] ", "|", "| a |", "|---|", "---", "===", "```", "~~~", "    ",
  "\t", "\n", "\n\n", "  \n", "\\", "&amp;", "&#x41;", "http://a.org", "www.b.com", "c@d.org", "[x]: /u \"t\"", "\"",
  "word", " ", "é", "\u05d0", "<div>", "<!--", "-->",
];
const markdownText = fc.array(fc.constantFrom(...FRAGMENTS), { maxLength: 40 }).map((parts) => parts.join(""));

const roundTrip = (markdown: string) => serializeJsonToMarkdown(markdownToDocument(markdown, { titleFallback: "T" }).doc);

describe("generated Markdown", () => {
  it("exports the same text on a second round trip", () => {
    fc.assert(
      fc.property(markdownText, (markdown) => {
        const once = roundTrip(markdown);
        expect(roundTrip(once)).toBe(once);
      }),
      { numRuns: 400 },
    );
  });
});

const MARKS: DocumentMark[] = [{ type: "bold" }, { type: "italic" }, { type: "underline" }, { type: "highlight" }, { type: "link", attrs: { href: "https://x.org/a" } }];
const CHARACTERS = [..."ab1 *_`[]<>&#-+=~|!\\.):@\"'", "www.b.com", "  "];
const piece = fc.oneof(
  { weight: 5, arbitrary: fc.record({ text: fc.array(fc.constantFrom(...CHARACTERS), { minLength: 1, maxLength: 6 }).map((c) => c.join("")), marks: fc.subarray(MARKS) }) },
  { weight: 1, arbitrary: fc.constant(null) },
);

/** A paragraph as the reader sees it: per character its marks, the paragraph's outer spaces and the spaces before a break left out. */
function reading(paragraph: DocumentNode | undefined): string[] {
  const out: string[] = [];
  for (const node of paragraph?.content ?? []) {
    if (node.type === "hardBreak") out.push("\n");
    else for (const ch of node.text ?? "") out.push(`${ch}${(node.marks ?? []).map((mark) => mark.type).sort().join(",")}`);
  }
  const isSpace = (entry: string) => entry[0] === " ";
  while (out.length > 0 && (isSpace(out[out.length - 1]) || out[out.length - 1] === "\n")) out.pop();
  while (out.length > 0 && isSpace(out[0])) out.shift();
  return out.filter((entry, i) => !(isSpace(entry) && out.slice(i).findIndex((next) => !isSpace(next)) >= 0 && out[i + out.slice(i).findIndex((next) => !isSpace(next))] === "\n"));
}

describe("generated paragraphs", () => {
  it("read back as the same marked text", () => {
    fc.assert(
      fc.property(fc.array(piece, { minLength: 1, maxLength: 8 }), (pieces) => {
        const content: DocumentNode[] = pieces.map((p) => (p === null ? { type: "hardBreak" } : p.marks.length > 0 ? { type: "text", text: p.text, marks: p.marks } : { type: "text", text: p.text }));
        const paragraph: DocumentNode = { type: "paragraph", content };
        const doc = { type: "doc", content: [{ type: "title", content: [{ type: "text", text: "T" }] }, paragraph] };
        const markdown = serializeJsonToMarkdown(doc);
        const back = markdownToDocument(markdown).doc.content[1];
        const wanted = reading(paragraph);
        expect({ markdown, got: reading(wanted.length === 0 ? undefined : back) }).toEqual({ markdown, got: wanted });
      }),
      { numRuns: 400 },
    );
  });
});
