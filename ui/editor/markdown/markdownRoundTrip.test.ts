import { getSchema } from "@tiptap/core";
import { describe, expect, it } from "vitest";
import { createEditorExtensions } from "../extensions/createEditorExtensions";
import { serializeJsonToMarkdown } from "./markdownExport";
import { markdownToDocument, type ResolvedMarkdownImage } from "./markdownToDocument";
import { documentPlainText } from "../document/documentText";
import type { DocumentNode, EditorDocument } from "../document/documentJson";
import tour from "./fixtures/commonmark-tour.md?raw";

function shape(node: DocumentNode): DocumentNode {
  const { attrs, content, marks, ...rest } = node;
  const out: DocumentNode = { ...rest };
  if (attrs) {
    const { blockId: _id, ...others } = attrs;
    if (Object.keys(others).length > 0) out.attrs = others;
  }
  // Mark order is not meaningful: the editor sorts marks by its schema when it loads them.
  if (marks) out.marks = [...marks].sort((a, b) => a.type.localeCompare(b.type));
  if (content) out.content = content.map(shape);
  return out;
}

/** Neighbouring texts of the same marks joined, as the editor joins them when it loads a page. */
function joinTexts(node: DocumentNode): DocumentNode {
  if (!node.content) return node;
  const content: DocumentNode[] = [];
  for (const child of node.content.map(joinTexts)) {
    const last = content[content.length - 1];
    if (last?.type === "text" && child.type === "text" && JSON.stringify(last.marks) === JSON.stringify(child.marks)) content[content.length - 1] = { ...last, text: `${last.text}${child.text}` };
    else content.push(child);
  }
  return { ...node, content };
}

const t = (text: string, ...marks: Array<string | { type: string; attrs: Record<string, unknown> }>): DocumentNode =>
  marks.length === 0 ? { type: "text", text } : { type: "text", text, marks: marks.map((m) => (typeof m === "string" ? { type: m } : m)) };
const p = (...content: DocumentNode[]): DocumentNode => ({ type: "paragraph", content });
const li = (...content: DocumentNode[]): DocumentNode => ({ type: "listItem", content });

const storedImages: Record<string, ResolvedMarkdownImage> = {
  "assets/cafe01.png": { assetId: "cafe01", ext: "png", mime: "image/png", width: 10, height: 20 },
};

const storedFigureAttrs = {
  assetId: "cafe01",
  ext: "png",
  mime: "image/png",
  align: "left",
  widthPct: 100,
  naturalWidth: 10,
  naturalHeight: 20,
  cropX: null,
  cropY: null,
  cropW: null,
  cropH: null,
};

function roundTrip(doc: EditorDocument): EditorDocument {
  const markdown = serializeJsonToMarkdown(doc);
  return markdownToDocument(markdown, { resolveImage: (src) => storedImages[src] ?? null }).doc;
}

describe("export then import", () => {
  const link = { type: "link", attrs: { href: "https://example.org/a" } };
  const cases: Array<[string, DocumentNode[]]> = [
    ["headings", [{ type: "heading", attrs: { level: 1 }, content: [t("Top")] }, { type: "heading", attrs: { level: 2 }, content: [t("Two")] }, { type: "heading", attrs: { level: 3 }, content: [t("Three")] }]],
    ["marks and links", [p(t("plain "), t("bold", "bold"), t(" "), t("italic", "italic"), t(" "), t("both", "bold", "italic"), t(" "), t("under", "underline"), t(" "), t("high", "highlight"), t(" "), t("link", link), t(" "), t("bold link", "bold", link))]],
    ["hard breaks", [p(t("one"), { type: "hardBreak" }, t("two"))]],
    ["bullet lists with nesting", [{ type: "bulletList", content: [li(p(t("a")), { type: "bulletList", content: [li(p(t("a1"))), li(p(t("a2")))] }), li(p(t("b")))] }]],
    ["ordered lists with a start", [{ type: "orderedList", attrs: { start: 5 }, content: [li(p(t("five"))), li(p(t("six")))] }]],
    ["task lists", [{ type: "taskList", content: [{ type: "taskItem", attrs: { checked: true }, content: [p(t("done"))] }, { type: "taskItem", attrs: { checked: false }, content: [p(t("open"))] }] }]],
    ["quotes", [{ type: "blockquote", content: [p(t("first")), p(t("second", "bold"))] }]],
    [
      "tables",
      [
        {
          type: "table",
          content: [
            { type: "tableRow", content: [{ type: "tableHeader", content: [p(t("Name"))] }, { type: "tableHeader", content: [p(t("Qty"))] }] },
            { type: "tableRow", content: [{ type: "tableCell", content: [p(t("Apples"))] }, { type: "tableCell", content: [p(t("3"))] }] },
          ],
        },
      ],
    ],
    ["rules", [p(t("above")), { type: "horizontalRule" }, p(t("below"))]],
    [
      "links whose address holds what reads as a character reference",
      [
        p(t("bare", { type: "link", attrs: { href: "http://a.org#&#x41;" } })),
        p(t("bracketed", { type: "link", attrs: { href: "http://a.org/(a)&amp;c" } })),
      ],
    ],
  ];

  it.each(cases)("keeps the title and %s", (_name, blocks) => {
    const doc: EditorDocument = { type: "doc", content: [{ type: "title", content: [t("My page")] }, ...blocks] };
    expect(roundTrip(doc).content.map(shape)).toEqual(doc.content.map(shape));
  });

  it("keeps figures, their alt text and their caption as the next paragraph", () => {
    const doc: EditorDocument = {
      type: "doc",
      content: [
        { type: "title", content: [t("Pictures")] },
        { type: "imageFigure", attrs: { assetId: "cafe01", ext: "png", alt: "A mug", widthPct: 50 }, content: [{ type: "figcaption", content: [t("Morning")] }] },
      ],
    };
    const back = roundTrip(doc).content.map(shape);
    expect(back[1]).toMatchObject({ type: "imageFigure", attrs: { assetId: "cafe01", ext: "png", mime: "image/png", alt: "A mug" } });
    expect(back[2]).toEqual(p(t("Morning", "italic")));
  });

  it("keeps the numbering of lettered and roman lists as their text", () => {
    const list = (type: string, start: number): DocumentNode => ({ type: "orderedList", attrs: { start, type }, content: [li(p(t("first"))), li(p(t("second")))] });
    const doc: EditorDocument = { type: "doc", content: [{ type: "title", content: [t("Lists")] }, list("a", 1), list("i", 4)] };
    const back = roundTrip(doc);
    expect(documentPlainText(back)).toBe("Lists a. first b. second iv. first v. second");
  });
});

describe("a page holding every node and mark the editor has", () => {
  const link = (href: string, title?: string) => ({ type: "link", attrs: title ? { href, title } : { href } });
  const bl = (...items: DocumentNode[]): DocumentNode => ({ type: "bulletList", content: items });
  const ol = (start: number, ...items: DocumentNode[]): DocumentNode => ({ type: "orderedList", ...(start !== 1 ? { attrs: { start } } : {}), content: items });
  const task = (checked: boolean, ...content: DocumentNode[]): DocumentNode => ({ type: "taskItem", attrs: { checked }, content });
  const quote = (...content: DocumentNode[]): DocumentNode => ({ type: "blockquote", content });
  const cell = (type: string, ...content: DocumentNode[]): DocumentNode => ({ type, content: [p(...content)] });
  const row = (...cells: DocumentNode[]): DocumentNode => ({ type: "tableRow", content: cells });
  const caption = [t("A "), t("red", "bold"), t(" mug")];
  const page: EditorDocument = {
    type: "doc",
    content: [
      { type: "title", content: [t("Everything *here*")] },
      { type: "heading", attrs: { level: 1 }, content: [t("One")] },
      { type: "heading", attrs: { level: 2 }, content: [t("Two "), t("bold", "bold")] },
      { type: "heading", attrs: { level: 3 }, content: [t("Three #")] },
      p(
        t("plain * star, "),
        t("bold", "bold"),
        t(" "),
        t("italic ", "italic"),
        t("over ", "italic", "bold"),
        t("a link", "italic", "bold", link("https://example.org/a(b)", "A \"title\"")),
        t(" and "),
        t("under", "underline"),
        t(", "),
        t("high", "highlight"),
        { type: "hardBreak" },
        t("# after a break"),
      ),
      bl(li(p(t("a")), bl(li(p(t("a1"))), li(p(t("a2"))))), li(p(t("b")), p(t("b, second paragraph"))), li(p(t("c")), quote(p(t("quoted in c"))))),
      bl(li(p(t("a list right after a list")))),
      ol(3, li(p(t("three")), ol(1, li(p(t("nested one")))), bl(li(p(t("nested bullet"))))), li(p(t("four")))),
      ol(0, li(p(t("zero")))),
      { type: "taskList", content: [task(true, p(t("done")), { type: "taskList", content: [task(false, p(t("nested open")))] }), task(false, p(t("[ ] literal brackets")))] },
      quote(p(t("first")), bl(li(p(t("listed")))), p(t("last", "italic"))),
      {
        type: "table",
        content: [
          row(cell("tableHeader", t("Name", "bold")), cell("tableHeader", t("Link", link("https://example.org/t")))),
          row(cell("tableCell", t("a | b", "italic")), cell("tableCell", t("one"), { type: "hardBreak" }, t("two"))),
        ],
      },
      { type: "horizontalRule" },
      { type: "imageFigure", attrs: { assetId: "cafe01", ext: "png", alt: "A [mug]", widthPct: 50, align: "center" }, content: [{ type: "figcaption", content: caption }] },
      p(t("![remote](https://x.org/r.png)", { type: "link", attrs: { href: "https://x.org/r.png", class: "markdown-image" } })),
      p(t("# code line\n- not a list")),
    ],
  };

  it("comes back the same, bar what Markdown cannot keep", () => {
    const back = roundTrip(page).content.map(shape);
    // What the format cannot keep: a figure's caption comes back as an italic paragraph after
    // it, and its width, alignment and crop are not written; block ids are new.
    const expected = page.content.flatMap((node): DocumentNode[] =>
      node.type === "imageFigure"
        ? [
            { type: "imageFigure", attrs: { ...storedFigureAttrs, alt: "A [mug]" }, content: [{ type: "figcaption" }] },
            p(...caption.map((piece) => ({ ...piece, marks: [...(piece.marks ?? []), { type: "italic" }] }))),
          ]
        : [node],
    );
    expect(back).toEqual(expected.map(shape));
  });

  it("exports the same text again", () => {
    const once = serializeJsonToMarkdown(roundTrip(page));
    expect(serializeJsonToMarkdown(roundTrip(markdownToDocument(once).doc))).toBe(once);
  });
});

describe("a file with every CommonMark construct", () => {
  const { title, doc } = markdownToDocument(tour, { titleFallback: "tour" });
  const text = documentPlainText(doc);
  // Code blocks keep their line breaks inside one text node, which the plain text would fold.
  const texts = JSON.stringify(doc);

  it("takes the setext heading as the title", () => {
    expect(title).toBe("Setext Title Alpha");
  });

  it.each([
    "Setext subheading bravo",
    "ATX charlie",
    "Level six delta",
    "emphasis echo",
    "strong foxtrot",
    "code span golf",
    "*asterisk hotel*",
    "& india ©",
    "Hard break with spaces juliet",
    "kilo",
    "line after lima.",
    "Block quote mike continued november",
    "Nested quote oscar",
    "Bullet papa",
    "Nested romeo",
    "Deep ordered sierra",
    "Loose bullet tango",
    "Second paragraph uniform",
    "Ordered victor",
    "Other delimiter whiskey",
    "Plus bullet xray",
    "Star bullet yankee",
    "indented code zulu\nsecond code line",
    "fenced code one\n  indented inside two",
    "tilde fence three",
    "inline html four",
    "underlined five",
    "Reference link six",
    "collapsed seven",
    "shortcut eight",
    "![Image alt nine](pics/nine.png)",
    "with text after ten.",
    "https://autolink.example/eleven",
    "twelve@example.org",
    "Last paragraph thirteen.",
  ])("keeps %j", (phrase) => {
    if (phrase.includes("\n")) expect(texts).toContain(JSON.stringify(phrase));
    else expect(text).toContain(phrase);
  });

  it("is a document the editor's schema accepts as it stands", () => {
    const schema = getSchema(createEditorExtensions());
    expect(() => schema.nodeFromJSON(doc).check()).not.toThrow();
  });

  it("exports to text that reads back as the same page and exports the same again", () => {
    const once = serializeJsonToMarkdown(doc);
    const again = markdownToDocument(once).doc;
    expect(again.content.map(shape).map(joinTexts)).toEqual(doc.content.map(shape).map(joinTexts));
    expect(serializeJsonToMarkdown(again)).toBe(once);
  });

  it("drops only the front matter and the HTML block", () => {
    expect(text).not.toContain("front matter");
    expect(text).not.toContain("disappears");
  });

  it("links reference definitions to their targets", () => {
    for (const href of ["https://example.org/six", "https://example.org/seven", "https://example.org/eight", "mailto:twelve@example.org"]) {
      expect(texts).toContain(`"href":"${href}"`);
    }
  });
});
