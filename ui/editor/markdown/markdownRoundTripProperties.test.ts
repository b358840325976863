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

// Where a text block may stand, and how to find it again in the page read back.
type Place = { wrap: (block: DocumentNode) => DocumentNode; find: (node: DocumentNode | undefined) => DocumentNode | undefined };
const first = (node: DocumentNode | undefined) => node?.content?.[0];
const PLACES: Record<string, Place> = {
  paragraph: { wrap: (block) => block, find: (node) => node },
  heading: { wrap: (block) => ({ ...block, type: "heading", attrs: { level: 2 } }), find: (node) => node },
  "list item": { wrap: (block) => ({ type: "bulletList", content: [{ type: "listItem", content: [{ type: "paragraph", content: [{ type: "text", text: "x" }] }, block] }] }), find: (node) => first(node)?.content?.[1] },
  "ordered item": { wrap: (block) => ({ type: "orderedList", attrs: { start: 10 }, content: [{ type: "listItem", content: [block] }] }), find: (node) => first(first(node)) },
  quote: { wrap: (block) => ({ type: "blockquote", content: [block] }), find: first },
  "table cell": {
    wrap: (block) => ({ type: "table", content: [{ type: "tableRow", content: [{ type: "tableHeader", content: [{ type: "paragraph", content: [{ type: "text", text: "h" }] }] }] }, { type: "tableRow", content: [{ type: "tableCell", content: [block] }] }] }),
    find: (node) => first(first(node?.content?.[1])),
  },
};

describe("generated text blocks", () => {
  it("read back as the same marked text wherever they stand", () => {
    fc.assert(
      fc.property(fc.array(piece, { minLength: 1, maxLength: 8 }), fc.constantFrom(...Object.keys(PLACES)), (pieces, placeName) => {
        const place = PLACES[placeName];
        const content: DocumentNode[] = pieces.map((p) => (p === null ? { type: "hardBreak" } : p.marks.length > 0 ? { type: "text", text: p.text, marks: p.marks } : { type: "text", text: p.text }));
        const paragraph: DocumentNode = { type: "paragraph", content };
        const wanted = reading(paragraph);
        // An empty text block has no Markdown form.
        fc.pre(wanted.length > 0);
        const doc = { type: "doc", content: [{ type: "title", content: [{ type: "text", text: "T" }] }, place.wrap(paragraph)] };
        const markdown = serializeJsonToMarkdown(doc);
        const back = place.find(markdownToDocument(markdown).doc.content[1]);
        expect({ markdown, got: reading(back) }).toEqual({ markdown, got: wanted });
        expect(serializeJsonToMarkdown(markdownToDocument(markdown).doc)).toBe(markdown);
      }),
      {
        numRuns: 600,
        examples: [
          // A cell's "\|" reaches the inline parser as "|", which begins an e-mail address.
          [[{ text: "|@", marks: [{ type: "bold" }] }, { text: "www.b.com", marks: [{ type: "bold" }] }], "table cell"],
          [[{ text: "\\|@www.b.com", marks: [] }], "table cell"],
          // "<" before an e-mail address's local part opens an autolink.
          [[{ text: "<+@a>", marks: [] }, { text: "a", marks: [] }], "paragraph"],
        ],
      },
    );
  });
});
