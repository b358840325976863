import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { collectMarkdownImages, resolveMarkdownImagePath } from "./markdownImages";
import { markdownParser } from "./markdownParser";
import { markdownToDocument } from "./markdownToDocument";

// Pieces that exercise every rule of the parser, including the ones with a history of
// backtracking: emphasis runs, link labels and destinations, brackets, HTML, tables, lists.
const FRAGMENTS = [
  "*", "**", "_", "__", "~~", "`", "``", "[", "]", "(", ")", "![", "](", "<", ">", "</", "<u>", "</u>", "<mark>", "<br>",
  "#", "# ", "## ", "> ", "- ", "* ", "+ ", "1. ", "3) ", "- [ ] ", "- [x] ", "|", "| a |", "|---|", "---", "===",
  "```", "~~~", "    ", "\t", "\n", "\n\n", "\r\n", "  \n", "\\", "&amp;", "&#x41;", "http://a.org", "www.b.com", "c@d.org",
  "[x]: /u \"t\"", "\"", "'", "word", " ", "é", "\u05d0", "\u0000", "\ufeff", "<div>", "</div>", "<!--", "-->",
];
const markdownText = fc.array(fc.oneof(fc.constantFrom(...FRAGMENTS), fc.string({ maxLength: 4 })), { maxLength: 80 }).map((parts) => parts.join(""));

/** Counts every rule the parser runs, a stand-in for its time that does not depend on the machine. */
function countParserWork(): { read(): number } {
  const parser = markdownParser() as unknown as Record<string, { ruler?: Ruler; ruler2?: Ruler }>;
  let calls = 0;
  for (const stage of [parser.core, parser.block, parser.inline]) {
    for (const ruler of [stage.ruler, stage.ruler2]) {
      if (!ruler) continue;
      for (const rule of ruler.__rules__) {
        const original = rule.fn;
        ruler.at(rule.name, (...args: unknown[]) => {
          calls += 1;
          return original(...args);
        });
      }
    }
  }
  return { read: () => calls };
}

interface Ruler {
  __rules__: Array<{ name: string; fn: (...args: unknown[]) => unknown }>;
  at(name: string, fn: (...args: unknown[]) => unknown): void;
}

const work = countParserWork();

/** Parser rule calls plus the size of the document made, for one conversion. */
function importWork(markdown: string): number {
  const before = work.read();
  const { doc } = markdownToDocument(markdown, { titleFallback: "x", resolveImage: () => null });
  return work.read() - before + JSON.stringify(doc).length;
}

describe("Markdown import on arbitrary text", () => {
  it("never throws and always gives a document led by a title", () => {
    fc.assert(
      fc.property(markdownText, (markdown) => {
        const { doc } = markdownToDocument(markdown, { titleFallback: "t", resolveImage: (src) => (src.length % 2 ? { assetId: "a", ext: "png", mime: "image/png" } : null) });
        expect(doc.type).toBe("doc");
        expect(doc.content[0].type).toBe("title");
        expect(doc.content.length).toBeGreaterThanOrEqual(2);
        for (const { src } of collectMarkdownImages(markdown)) resolveMarkdownImagePath("/notes/file.md", src);
      }),
      { numRuns: 400 },
    );
  });

  // Four times the text may cost at most a little over four times the work: anything
  // quadratic would cost sixteen times.
  const linear = (piece: string, copies: number) => {
    const small = importWork(piece.repeat(copies));
    const large = importWork(piece.repeat(copies * 4));
    expect(large).toBeLessThanOrEqual(small * 4.5 + 200);
  };

  it.each([
    "*a ",
    "**a ",
    "*a **b ",
    "[",
    "[a](",
    "![",
    "<",
    "<a ",
    "`",
    "> ",
    "- ",
    "1. ",
    "- [ ] a\n",
    "| a |\n",
    "a\n",
    "*a *b *c ",
    "_a_b",
    "[a]: b\n",
    "\\",
    "&#",
  ])("does linear work on %j repeated", (piece) => {
    linear(piece, 200);
  });

  it("does linear work on any repeated snippet", () => {
    fc.assert(
      fc.property(markdownText.filter((s) => s.length > 0), (piece) => linear(piece, 40)),
      { numRuns: 60 },
    );
  });
});
