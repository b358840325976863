import { describe, expect, it } from "vitest";
import { markdownToDocument, type MarkdownToDocumentOptions } from "./markdownToDocument";
import { stripFrontMatter } from "./markdownParser";
import type { DocumentNode } from "../document/documentJson";

/** The document without block ids, which are random. */
function shape(node: DocumentNode): DocumentNode {
  const { attrs, content, ...rest } = node;
  const out: DocumentNode = { ...rest };
  if (attrs) {
    const { blockId: _id, ...others } = attrs;
    if (Object.keys(others).length > 0) out.attrs = others;
  }
  if (content) out.content = content.map(shape);
  return out;
}

function body(markdown: string, options?: MarkdownToDocumentOptions): DocumentNode[] {
  return markdownToDocument(markdown, options).doc.content.slice(1).map(shape);
}

const t = (text: string, ...marks: Array<string | { type: string; attrs: Record<string, unknown> }>): DocumentNode =>
  marks.length === 0 ? { type: "text", text } : { type: "text", text, marks: marks.map((m) => (typeof m === "string" ? { type: m } : m)) };
const p = (...content: DocumentNode[]): DocumentNode => (content.length === 0 ? { type: "paragraph" } : { type: "paragraph", content });
const li = (...content: DocumentNode[]): DocumentNode => ({ type: "listItem", content });
/** The link that marks an image kept as its Markdown text. */
const imageText = (href: string) => ({ type: "link", attrs: { href, class: "markdown-image" } });

describe("markdownToDocument: title", () => {
  const cases: Array<[string, string, MarkdownToDocumentOptions, string, number]> = [
    ["the first level-1 heading", "# Plans\n\ntext", {}, "Plans", 1],
    ["an empty heading is dropped and the search goes on", "#\n\ntext\n\n# *Real* title", { titleFallback: "file" }, "Real title", 1],
    ["a second level-1 heading stays", "# One\n\n# Two", {}, "One", 1],
    ["no level-1 heading takes the trimmed fallback", "## Sub\n\ntext", { titleFallback: "  notes  " }, "notes", 2],
    ["no fallback gives an empty title", "text", {}, "", 1],
    ["an empty text gives the fallback and one paragraph", "", { titleFallback: "Empty" }, "Empty", 1],
  ];
  it.each(cases)("%s", (_name, markdown, options, expectedTitle, bodyLength) => {
    const result = markdownToDocument(markdown, options);
    expect(result.title).toBe(expectedTitle);
    const first = shape(result.doc.content[0]);
    expect(first).toEqual(expectedTitle === "" ? { type: "title" } : { type: "title", content: [t(expectedTitle)] });
    expect(result.doc.content.length - 1).toBe(bodyLength);
  });

  it("keeps later level-1 headings as headings", () => {
    expect(body("# One\n\n# Two")).toEqual([{ type: "heading", attrs: { level: 1 }, content: [t("Two")] }]);
  });

  it("gives every block that carries an id its own, nested ones included", () => {
    const { doc } = markdownToDocument("# T\n\npara\n\n> quoted\n\n- item\n  - nested\n\n   more\n\n1. one\n\n| a |\n|---|\n| b |\n\n---");
    const ids: unknown[] = [];
    const walk = (node: DocumentNode) => {
      if (CARRIERS.has(node.type)) ids.push(node.attrs?.blockId);
      for (const child of node.content ?? []) walk(child);
    };
    walk(doc);
    // title, para, quote + its paragraph, list + item paragraph + nested list + its paragraph +
    // the item's second paragraph, ordered list + paragraph, table + two cell paragraphs, rule
    expect(ids).toHaveLength(15);
    for (const id of ids) expect(id).toMatch(/^blk_[0-9a-f]{32}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });
});

const CARRIERS = new Set(["title", "paragraph", "heading", "blockquote", "horizontalRule", "bulletList", "orderedList", "taskList", "table", "imageFigure"]);

describe("markdownToDocument: a title is its heading's text", () => {
  const resolveImage: MarkdownToDocumentOptions["resolveImage"] = (src) =>
    src === "logo.png" ? { assetId: "a1", ext: "png", mime: "image/png", width: 10, height: 10 } : null;
  const figure = {
    type: "imageFigure",
    attrs: { assetId: "a1", ext: "png", mime: "image/png", alt: "Logo", align: "left", widthPct: 100, naturalWidth: 10, naturalHeight: 10, cropX: null, cropY: null, cropW: null, cropH: null },
    content: [{ type: "figcaption" }],
  };
  // An image left as text is marked as one, so that the export writes it back as it came.
  const imageText = (href: string) => ({ type: "link", attrs: { href, class: "markdown-image" } });
  const imageInLink = (href: string) => ({ type: "link", attrs: { href, class: "markdown-image-in-link" } });
  const cases: Array<[string, string, string, DocumentNode[]]> = [
    [
      "badges after the name stay below the title, with their links",
      "# Velmor [![CI](https://ci.example/badge.svg)](https://ci.example) ![License](https://img.example/mit.svg)\n\nNotes.",
      "Velmor",
      [
        p(t("![CI](https://ci.example/badge.svg)", imageInLink("https://ci.example")), t(" "), t("![License](https://img.example/mit.svg)", imageText("https://img.example/mit.svg"))),
        p(t("Notes.")),
      ],
    ],
    ["a badge before the name", "# ![CI](https://ci.example/b.svg) Velmor", "Velmor", [p(t("![CI](https://ci.example/b.svg)", imageText("https://ci.example/b.svg")))]],
    ["a link's text counts, its target does not", "# [Velmor](https://velmor.example) notes", "Velmor notes", []],
    ["code and emphasis keep their letters", "# The `vault` *format*", "The vault format", []],
    ["a stored image alone in the heading becomes a figure", "# ![Logo](logo.png) Velmor", "Velmor", [figure]],
    [
      "a heading of images only gives no title: the search goes on, the images stay",
      "# ![CI](https://ci.example/b.svg)\n\n# Real",
      "Real",
      [p(t("![CI](https://ci.example/b.svg)", imageText("https://ci.example/b.svg")))],
    ],
    ["only images and no other heading: the fallback", "# ![CI](https://ci.example/b.svg)", "README", [p(t("![CI](https://ci.example/b.svg)", imageText("https://ci.example/b.svg")))]],
  ];
  it.each(cases)("%s", (_name, markdown, title, rest) => {
    const result = markdownToDocument(markdown, { titleFallback: "README", resolveImage });
    expect(result.title).toBe(title);
    expect(shape(result.doc.content[0])).toEqual({ type: "title", content: [t(title)] });
    expect(result.doc.content.slice(1).map(shape)).toEqual(rest.length > 0 ? rest : [p()]);
  });
});

describe("markdownToDocument: front matter", () => {
  const cases: Array<[string, string, string]> = [
    ["a closed block is removed", "---\ntitle: x\n---\nbody", "body"],
    ["CRLF lines and spaces around the markers", " --- \r\na: 1\r\n---\r\nbody", "body"],
    ["an unclosed block stays", "---\nbody", "---\nbody"],
    ["a text not starting with it is unchanged", "body\n---\nx\n---", "body\n---\nx\n---"],
  ];
  it.each(cases)("%s", (_name, input, expected) => {
    expect(stripFrontMatter(input)).toBe(expected);
  });
});

describe("markdownToDocument: blocks", () => {
  const cases: Array<[string, string, DocumentNode[]]> = [
    ["headings keep levels up to 6", "# T\n\n###### six", [{ type: "heading", attrs: { level: 6 }, content: [t("six")] }]],
    ["a thematic break", "# T\n\n***", [{ type: "horizontalRule" }]],
    ["an ordered list starting at 3 keeps its start", "3. a\n4. b", [{ type: "orderedList", attrs: { start: 3 }, content: [li(p(t("a"))), li(p(t("b")))] }]],
    ["an ordered list starting at 0 keeps its start", "0. a", [{ type: "orderedList", attrs: { start: 0 }, content: [li(p(t("a")))] }]],
    ["an ordered list starting at 1 has none", "1. a", [{ type: "orderedList", content: [li(p(t("a")))] }]],
    [
      "a list with every item marked is a task list",
      "- [ ] a\n- [x] b\n- [X] c",
      [
        {
          type: "taskList",
          content: [
            { type: "taskItem", attrs: { checked: false }, content: [p(t("a"))] },
            { type: "taskItem", attrs: { checked: true }, content: [p(t("b"))] },
            { type: "taskItem", attrs: { checked: true }, content: [p(t("c"))] },
          ],
        },
      ],
    ],
    ["a list with one unmarked item stays a bullet list, markers removed", "- [ ] a\n- b", [{ type: "bulletList", content: [li(p(t("a"))), li(p(t("b")))] }]],
    ["an item holding only a marker is no task", "- [ ]", [{ type: "bulletList", content: [li(p(t("[ ]")))] }]],
    ["an escaped marker is text", "- \\[ ] a\n- \\[x] b", [{ type: "bulletList", content: [li(p(t("[ ] a"))), li(p(t("[x] b")))] }]],
    ["a marker before marked text leaves the marked text", "- [x] **done**", [{ type: "taskList", content: [{ type: "taskItem", attrs: { checked: true }, content: [p(t("done", "bold"))] }] }]],
    ["ordered lists never become task lists", "1. [x] a", [{ type: "orderedList", content: [li(p(t("a")))] }]],
    ["an empty item holds an empty paragraph", "-\n- b", [{ type: "bulletList", content: [li(p()), li(p(t("b")))] }]],
    [
      "an item starting with another block gets a paragraph first",
      "- > q",
      [{ type: "bulletList", content: [li(p(), { type: "blockquote", content: [p(t("q"))] })] }],
    ],
    [
      "nested lists",
      "- a\n  - b",
      [{ type: "bulletList", content: [li(p(t("a")), { type: "bulletList", content: [li(p(t("b")))] })] }],
    ],
    ["an empty quote holds an empty paragraph", ">", [{ type: "blockquote", content: [p()] }]],
    ["fenced code becomes one trimmed text", "```js\n  let a;\n  let b;\n```", [p(t("let a;\n  let b;"))]],
    ["indented code too", "    code line", [p(t("code line"))]],
    ["empty code gives an empty paragraph", "```\n\n```", [p()]],
    ["HTML blocks disappear", "<div>\nhidden\n</div>\n\nshown", [p(t("shown"))]],
    [
      "tables with header and body cells, alignment dropped",
      "| a | b |\n|:-|-:|\n| 1 | |",
      [
        {
          type: "table",
          content: [
            { type: "tableRow", content: [{ type: "tableHeader", content: [p(t("a"))] }, { type: "tableHeader", content: [p(t("b"))] }] },
            { type: "tableRow", content: [{ type: "tableCell", content: [p(t("1"))] }, { type: "tableCell", content: [p()] }] },
          ],
        },
      ],
    ],
  ];
  it.each(cases)("%s", (_name, markdown, expected) => {
    expect(body(markdown)).toEqual(expected);
  });
});

describe("markdownToDocument: inline content", () => {
  const cases: Array<[string, string, DocumentNode[]]> = [
    ["strong and emphasis", "**b** *i*", [t("b", "bold"), t(" "), t("i", "italic")]],
    ["marks nest in the order opened", "**a *b***", [t("a ", "bold"), t("b", "bold", "italic")]],
    ["a type nested in itself is carried once", "*a *b* c*", [t("a ", "italic"), t("b", "italic"), t(" c", "italic")]],
    ["links carry their href and title", "[x](https://a.org \"t\")", [t("x", { type: "link", attrs: { href: "https://a.org", title: "t" } })]],
    ["a link without a title carries only its href", "[x](https://a.org)", [t("x", { type: "link", attrs: { href: "https://a.org" } })]],
    ["a link with an empty target stays a link", "[x]()", [t("x", { type: "link", attrs: { href: "" } })]],
    ["bold and italic tags mark text", "<strong>s</strong> <b>b</b> <em>e</em> <i>i</i>", [t("s", "bold"), t(" "), t("b", "bold"), t(" "), t("e", "italic"), t(" "), t("i", "italic")]],
    ["bare links are recognised", "see https://a.org now", [t("see "), t("https://a.org", { type: "link", attrs: { href: "https://a.org" } }), t(" now")]],
    ["a soft break is a space, a hard break a node", "a\nb  \nc", [t("a"), t(" "), t("b"), { type: "hardBreak" }, t("c")]],
    ["strikethrough keeps its letters unmarked", "~~gone~~", [t("gone")]],
    ["inline code keeps its letters unmarked", "`x = 1`", [t("x = 1")]],
    ["underline and highlight tags mark text", "<u>u</u> <MARK>m</mark>", [t("u", "underline"), t(" "), t("m", "highlight")]],
    ["break tags give hard breaks", "a<br>b<br/>c<br />d", [t("a"), { type: "hardBreak" }, t("b"), { type: "hardBreak" }, t("c"), { type: "hardBreak" }, t("d")]],
    ["other tags vanish and keep their text", "<span class=\"x\">kept</span>", [t("kept")]],
    ["an image beside text stays as its Markdown", "look ![a](pic.png)", [t("look "), t("![a](pic.png)", imageText("pic.png"))]],
    ["an image without source", "x ![a]()", [t("x "), t("![a]()", imageText(""))]],
    ["an image's label and source are written so they read back", "![a\\]*b](<c d>)", [t("![a\\]\\*b](c%20d)", imageText("c%20d"))]],
    ["an image inside a link keeps the link", "[![a](i.png)](https://x.org)", [t("![a](i.png)", { type: "link", attrs: { href: "https://x.org", class: "markdown-image-in-link" } })]],
  ];
  it.each(cases)("%s", (_name, markdown, expected) => {
    expect(body(markdown)).toEqual([p(...expected)]);
  });
});

describe("markdownToDocument: images alone in a paragraph", () => {
  const stored = { assetId: "f00d", ext: "png", mime: "image/png", width: 640, height: 480 };

  it("asks the resolver with the normalised source and alt text and builds a figure", () => {
    const asked: Array<[string, string]> = [];
    const nodes = body("\n![A *red* cat](<my cat.png> \"t\")\n", {
      resolveImage: (src, alt) => {
        asked.push([src, alt]);
        return stored;
      },
    });
    expect(asked).toEqual([["my%20cat.png", "A red cat"]]);
    expect(nodes).toEqual([
      {
        type: "imageFigure",
        attrs: { assetId: "f00d", ext: "png", mime: "image/png", alt: "A red cat", align: "left", widthPct: 100, naturalWidth: 640, naturalHeight: 480, cropX: null, cropY: null, cropW: null, cropH: null },
        content: [{ type: "figcaption" }],
      },
    ]);
  });

  it("keeps an unanswered image as its Markdown text", () => {
    expect(body("![remote](https://x.org/a.png)", { resolveImage: () => null })).toEqual([p(t("![remote](https://x.org/a.png)", imageText("https://x.org/a.png")))]);
  });

  it("does not ask for an image that shares its paragraph", () => {
    let asked = 0;
    body("text ![a](a.png)", { resolveImage: () => (asked++, stored) });
    expect(asked).toBe(0);
  });

  it("gives null sizes when the answer has none", () => {
    const [figure] = body("![](a.png)", { resolveImage: () => ({ assetId: "a", ext: "gif", mime: "image/gif" }) });
    expect(figure.attrs).toMatchObject({ naturalWidth: null, naturalHeight: null });
  });
});
