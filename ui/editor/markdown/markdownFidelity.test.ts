// Round trips that once changed what a page holds, one minimal document per case, grouped by
// cause. Each imported text, exported, must render as the source does, read back as the same
// page, and export again to the same text.
import { describe, expect, it } from "vitest";
import type { DocumentNode } from "../document/documentJson";
import { renderedMarkdown } from "../testing/renderedMarkdown";
import { serializeJsonToMarkdown } from "./markdownExport";
import { markdownToDocument } from "./markdownToDocument";

/**
 * The document without block ids, which are random, and with neighbouring texts of the same
 * marks joined, as the editor joins them when it loads a page.
 */
function shape(node: DocumentNode): DocumentNode {
  const { attrs, content, ...rest } = node;
  const out: DocumentNode = { ...rest };
  if (attrs) {
    const { blockId: _id, ...others } = attrs;
    if (Object.keys(others).length > 0) out.attrs = others;
  }
  if (content) {
    out.content = [];
    for (const child of content.map(shape)) {
      const last = out.content[out.content.length - 1];
      if (last?.type === "text" && child.type === "text" && JSON.stringify(last.marks) === JSON.stringify(child.marks)) last.text = `${last.text}${child.text}`;
      else out.content.push(child);
    }
  }
  return out;
}

const TITLE = "# Page\n\n";
const pageOf = (markdown: string) => markdownToDocument(TITLE + markdown).doc;
const exportOf = (markdown: string) => serializeJsonToMarkdown(pageOf(markdown));
/** The export without its title line. */
const bodyOf = (markdown: string) => exportOf(markdown).slice(TITLE.length);

type Case = [name: string, markdown: string, exported?: string];

function checkRoundTrip(markdown: string, exported?: string) {
  const text = exportOf(markdown);
  if (exported !== undefined) expect(text.slice(TITLE.length)).toBe(exported);
  expect(renderedMarkdown(text)).toBe(renderedMarkdown(TITLE + markdown));
  expect(markdownToDocument(text).doc.content.map(shape)).toEqual(pageOf(markdown).content.map(shape));
  expect(serializeJsonToMarkdown(markdownToDocument(text).doc)).toBe(text);
}

describe("literal text stays literal", () => {
  const cases: Case[] = [
    ["escaped emphasis", "\\*not emphasis\\* and \\_not either\\_", "\\*not emphasis\\* and \\_not either\\_"],
    ["a heading marker", "\\# not a heading"],
    ["an ordered list marker", "1\\. not a list, nor 2\\) this"],
    ["a bullet marker", "\\- not a list"],
    ["a plus marker", "\\+ not a list"],
    ["a quote marker", "\\> not a quote"],
    ["a table's lines", "| a | b |<br>| --- | --- |"],
    ["a table delimiter after a break", "a | b\\\n\\--- | ---"],
    ["a thematic break after a break", "above\\\n\\---"],
    ["a setext underline after a break", "above\\\n\\==="],
    ["a heading marker after a break", "one\\\n\\# two"],
    ["a tag", "\\<div> and \\<span class=\"x\">", "\\<div> and \\<span class=\"x\">"],
    ["an autolink", "\\<https://example.org>"],
    ["a backslash before punctuation", "a \\\\*b\\\\* c\\\\"],
    ["a backslash before a letter", "C:\\Users\\me", "C:\\Users\\me"],
    ["backticks", "\\`not code\\`"],
    ["link syntax", "\\[text](/url) and \\[ref]"],
    ["image syntax", "!\\[alt](/pic.png)"],
    ["an entity", "\\&amp; and \\&#35;"],
    ["tildes", "\\~~not struck\\~~"],
    ["a bare address", "see example\\.org or https\\://example.org/a"],
    ["a task marker", "- \\[ ] not a task\n- \\[x] nor this"],
    ["a heading's closing hashes", "## C \\#"],
    ["a heading that is one hash", "## \\#"],
    ["leading spaces after a break", "one\\\n&#32;&#32;indented"],
    ["a hard break at the start of a line", "one\\\n\\\ntwo"],
    ["plain prose", "Plain prose, with commas; colons: 5 * 3 = 15, snake_case, a < b & c > d, 100% sure!", "Plain prose, with commas; colons: 5 * 3 = 15, snake_case, a < b & c > d, 100% sure!"],
  ];
  it.each(cases)("%s", (_name, markdown, exported) => checkRoundTrip(markdown, exported));

  it("keeps a code block's lines, Markdown in them included, in a fence", () => {
    const markdown = "```sh\n# install\nnpm ci\n- not a list\n```";
    const page = pageOf(markdown);
    expect(bodyOf(markdown)).toBe("```\n# install\nnpm ci\n- not a list\n```");
    expect(markdownToDocument(exportOf(markdown)).doc.content.map(shape)).toEqual(page.content.map(shape));
  });

  it("writes an image kept as text back as it came", () => {
    checkRoundTrip("![CI](https://ci.example/badge.svg) and [![docs](docs.svg)](https://docs.example)", "![CI](https://ci.example/badge.svg) and [![docs](docs.svg)](https://docs.example)");
  });
});

describe("blocks inside list items stay nested", () => {
  const cases: Case[] = [
    ["a second paragraph", "- item\n\n  second paragraph", "- item\n\n  second paragraph"],
    ["a quote", "- item\n  > quoted words", "- item\n  > quoted words"],
    ["a table", "- item\n\n  | a | b |\n  | --- | --- |\n  | 1 | 2 |"],
    ["a heading", "- # heading"],
    ["a rule", "- ***"],
    ["a quote holding a list", "> - a\n>   - b"],
    ["a code block", "- item\n\n  ```\n  one\n  two\n  ```"],
    ["a nested task list", "- [ ] a\n  - [x] b"],
    ["an empty task item", "- [ ] &#32;\n- [x] b"],
    ["a list after an empty first paragraph", "-\n  - nested"],
    ["an ordered list not starting at 1 after a paragraph", "- a\n\n  3. c"],
  ];
  it.each(cases)("%s", (_name, markdown, exported) => checkRoundTrip(markdown, exported));
});

describe("each mark is written once around its run", () => {
  const cases: Case[] = [
    ["italic over a line break", "*one\ntwo*", "*one two*"],
    ["italic over bold", "*a **b** c*", "*a **b** c*"],
    ["bold over a link", "**see [the guide](https://x.org) now**", "**see [the guide](https://x.org) now**"],
    ["italic around punctuation beside letters", 'a<em>"b"</em>c'],
    ["bold with spaces inside its ends", "a<strong> b </strong>c"],
    ["bold then italic with nothing between", "**a**<em>b</em>"],
    ["a hard break inside italic", "*one\\\ntwo*"],
    ["underline and highlight across bold", "<u>a **b**</u> <mark>c *d*</mark>"],
  ];
  it.each(cases)("%s", (_name, markdown, exported) => checkRoundTrip(markdown, exported));

  it("keeps code inside italic italic, not bold", () => {
    // A page has no code mark: the letters of the span stay, in the italic run.
    expect(bodyOf("*use `npm ci` here*")).toBe("*use npm ci here*");
  });
});

describe("links keep their target and title", () => {
  const cases: Case[] = [
    ["a title", '[a](https://x.org "The title")', '[a](https://x.org "The title")'],
    ["a title with quotes and a backslash", '[a](/u "say \\"hi\\" \\\\ bye")'],
    ["a target with parentheses", "[a](<https://x.org/a(b>)"],
    ["a target with angle brackets", "[a](<https://x.org/\\<b\\>>)"],
    ["a target with spaces", "[a](<my file.md>)"],
    ["an empty target", "[a]()", "[a]()"],
    ["an autolink", "<https://x.org>"],
    ["a linked image", "[![a](i.png)](https://x.org)"],
  ];
  it.each(cases)("%s", (_name, markdown, exported) => checkRoundTrip(markdown, exported));
});

describe("lists keep their nesting, their start and their separation", () => {
  const cases: Case[] = [
    ["a list under an ordered item", "1. step\n   - detail", "1. step\n   - detail"],
    ["a list under a wide ordered item", "10. step\n    - detail"],
    ["two bullet lists in a row", "- a\n\n\n* b", "- a\n\n* b"],
    ["two ordered lists in a row", "1. a\n\n\n1) b", "1. a\n\n1) b"],
    ["a bullet list then a task list", "- a\n\n* [ ] b"],
    ["nested lists in a row", "- a\n  - b\n\n  * c"],
    ["an ordered list starting at 0", "0. zero\n1. one", "0. zero\n1. one"],
  ];
  it.each(cases)("%s", (_name, markdown, exported) => checkRoundTrip(markdown, exported));
});

describe("table cells stay whole", () => {
  const cases: Case[] = [
    ["a pipe in a cell", "| a |\n| --- |\n| b \\| c |", "| a |\n| --- |\n| b \\| c |"],
    ["a pipe in code in a cell", "| a |\n| --- |\n| `b \\| c` |", "| a |\n| --- |\n| b \\| c |"],
    ["a break in a cell", "| a |\n| --- |\n| b<br>c |", "| a |\n| --- |\n| b<br>c |"],
    ["marks and links in a cell", "| **a** | [b](https://x.org) |\n| --- | --- |\n| *c* | <u>d</u> |", "| **a** | [b](https://x.org) |\n| --- | --- |\n| *c* | <u>d</u> |"],
  ];
  it.each(cases)("%s", (_name, markdown, exported) => {
    if (markdown.includes("`")) expect(bodyOf(markdown)).toBe(exported);
    else checkRoundTrip(markdown, exported);
  });
});

describe("titles", () => {
  it("writes no line for an empty title", () => {
    expect(serializeJsonToMarkdown({ type: "doc", content: [{ type: "title" }, { type: "paragraph", content: [{ type: "text", text: "Body" }] }] })).toBe("Body");
  });

  it("escapes a title's Markdown", () => {
    const doc = { type: "doc", content: [{ type: "title", content: [{ type: "text", text: "*Plans* #" }] }] };
    expect(serializeJsonToMarkdown(doc)).toBe("# \\*Plans\\* \\#");
    expect(markdownToDocument(serializeJsonToMarkdown(doc)).title).toBe("*Plans* #");
  });
});
