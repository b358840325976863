import { describe, expect, it } from "vitest";
import { collectImageRefsFromJson, serializeJsonToMarkdown, type SerializeMarkdownOptions } from "./markdownExport";
import { loadMarkdownExportModule } from "./exportModule";
import type { DocumentNode } from "../document/documentJson";

const text = (value: string, ...marks: Array<string | { type: string; attrs?: Record<string, unknown> }>): DocumentNode =>
  marks.length === 0 ? { type: "text", text: value } : { type: "text", text: value, marks: marks.map((m) => (typeof m === "string" ? { type: m } : m)) };
const para = (...content: DocumentNode[]): DocumentNode => ({ type: "paragraph", content });
const title = (value: string): DocumentNode => (value === "" ? { type: "title" } : { type: "title", content: [text(value)] });
const doc = (...content: DocumentNode[]) => ({ type: "doc", content });
const item = (...content: DocumentNode[]): DocumentNode => ({ type: "listItem", content });
const figure = (attrs: Record<string, unknown>, caption: DocumentNode[] = []): DocumentNode => ({
  type: "imageFigure",
  attrs,
  content: [caption.length > 0 ? { type: "figcaption", content: caption } : { type: "figcaption" }],
});
const row = (...cells: string[]): DocumentNode => ({ type: "tableRow", content: cells.map((c) => ({ type: "tableCell", content: [para(text(c))] })) });
const link = (href: unknown) => ({ type: "link", attrs: { href } });

describe("serializeJsonToMarkdown", () => {
  const cases: Array<[string, unknown, string, SerializeMarkdownOptions?]> = [
    ["an empty title gives no line", doc(title(""), para(text("Body"))), "Body"],
    ["empty blocks leave no blank blocks", doc(title("T"), { type: "paragraph" }, para(text("  ")), para(text("x"))), "# T\n\nx"],
    ["headings use their level, 1 outside 1..6", doc(title("T"), { type: "heading", attrs: { level: 3 }, content: [text("Three")] }, { type: "heading", attrs: { level: 9 }, content: [text("Nine")] }, { type: "heading", attrs: { level: 2 } }), "# T\n\n### Three\n\n# Nine\n\n##"],
    ["bold then italic gives three asterisks", doc(para(text("both", "bold", "italic"))), "***both***"],
    ["a link listed last is outermost", doc(para(text("go", "bold", link("https://x.org")))), "[**go**](https://x.org)"],
    ["a link without a text href has an empty target", doc(para(text("go", link(null)))), "[go]()"],
    ["underline is kept as HTML", doc(para(text("word", "underline"))), "<u>word</u>"],
    ["underline can be dropped", doc(para(text("word", "underline"))), "word", { dropUnderline: true }],
    ["highlight and marks named by objects", doc(para(text("hi", "highlight"), text("!", { type: { name: "Bold" } } as never))), "<mark>hi</mark>**!**"],
    ["unknown marks add nothing", doc(para(text("plain", "strike"))), "plain"],
    ["Markdown characters are escaped where they would be syntax", doc(para(text("a*b|c_d"))), "a\\*b|c_d"],
    ["a hard break is two spaces and a line feed", doc(para(text("one"), { type: "hardBreak" }, text("two"))), "one  \ntwo"],
    ["a horizontal rule", doc(para(text("a")), { type: "horizontalRule" }, para(text("b"))), "a\n\n---\n\nb"],
    [
      "a list item's blocks are nested under its marker",
      doc({ type: "bulletList", content: [item(para(text("one")), para(text("two")), { type: "bulletList", content: [item(para(text("deep")))] }), item(para())] }),
      "- one\n\n  two\n  - deep\n-",
    ],
    [
      "ordered lists count from start, skipping other children",
      doc({ type: "orderedList", attrs: { start: 3 }, content: [item(para(text("c"))), para(text("stray")), item(para(text("d")))] }),
      "3. c\n4. d",
    ],
    ["lettered lists continue past z", doc({ type: "orderedList", attrs: { start: 27, type: "a" }, content: [item(para(text("x"))), item(para(text("y")))] }), "aa. x\nab. y"],
    ["roman lists", doc({ type: "orderedList", attrs: { start: 4, type: " I " }, content: [item(para(text("x"))), item(para(text("y")))] }), "iv. x\nv. y"],
    ["a start that is no number counts from 1", doc({ type: "orderedList", attrs: { start: "x" }, content: [item(para(text("x")))] }), "1. x"],
    [
      "task lists write their check marks",
      doc({ type: "taskList", content: [{ type: "taskItem", attrs: { checked: true }, content: [para(text("done"))] }, { type: "taskItem", attrs: { checked: false }, content: [para(text("todo"))] }] }),
      "- [x] done\n- [ ] todo",
    ],
    [
      "quotes quote each child and join them with a quoted blank line",
      doc({ type: "blockquote", content: [para(text("one")), { type: "bulletList", content: [item(para(text("a")))] }, para()] }),
      "> one\n>\n> - a",
    ],
    ["an empty quote is a bare marker", doc(para(text("x")), { type: "blockquote", content: [para()] }), "x\n\n>"],
    [
      "tables pad short rows to the widest and escape pipes in cells",
      doc({ type: "table", content: [row("a"), row("b", "c*", "d|e"), { type: "tableRow", content: [] }, row("f", "g")] }),
      "| a |  |  |\n| --- | --- | --- |\n| b | c\\* | d\\|e |\n| f | g |  |",
    ],
    ["cell marks are kept", doc({ type: "table", content: [{ type: "tableRow", content: [{ type: "tableHeader", content: [para(text("H", "bold"))] }] }] }), "| **H** |\n| --- |"],
    ["a table without rows gives nothing", doc(para(text("x")), { type: "table", content: [] }), "x"],
    ["a figure with a caption", doc(figure({ assetId: "abc", ext: "PNG", alt: "A cat" }, [text("Caption", "italic")])), "![A cat](assets/abc.png)\n\n*Caption*"],
    ["a figure without extension has an empty target", doc(figure({ assetId: "abc", ext: null })), "![]()"],
    ["a figure with only a caption", doc(figure({ assetId: "" }, [text("Just this")])), "*Just this*"],
    ["a figure with neither leaves no block", doc(para(text("a")), figure({}), para(text("b"))), "a\n\nb"],
    ["the resolver gives the target", doc(figure({ assetId: "abc", ext: ".JPEG" })), "![](../assets/abc.jpg)", { imageSourceResolver: (id, ext) => `../assets/${id}.${ext}` }],
    ["a node given directly", para(text("  alone  ")), "alone"],
  ];
  it.each(cases)("%s", (_name, input, expected, options) => {
    expect(serializeJsonToMarkdown(input, options)).toBe(expected);
  });

  it("starts a list item led by a quote on the line after its marker", () => {
    const cell: DocumentNode = { type: "listItem", content: [{ type: "blockquote", content: [para(text("in", "bold"), text("side"))] }] };
    expect(serializeJsonToMarkdown(doc({ type: "bulletList", content: [cell] }))).toBe("-\n  > **in**side");
  });
});

describe("collectImageRefsFromJson", () => {
  it("lists each stored image once, in order, with exportable extensions only", () => {
    const input = doc(
      figure({ assetId: "b", ext: "jpeg" }),
      { type: "blockquote", content: [figure({ assetId: "a", ext: "png" })] },
      figure({ assetId: "b", ext: " JPG " }),
      figure({ assetId: "c", ext: "tiff" }),
      figure({ assetId: "", ext: "png" }),
      figure({ assetId: "d", ext: "", src: "asset://localhost/x/d.PNG?v=2#top" }),
      figure({ assetId: "e", ext: "", src: "no-extension" }),
    );
    expect(collectImageRefsFromJson(input)).toEqual([
      { assetId: "b", ext: "jpg" },
      { assetId: "a", ext: "png" },
      { assetId: "d", ext: "png" },
    ]);
  });
});

describe("loadMarkdownExportModule", () => {
  it("shares one load between callers", async () => {
    const [first, second] = await Promise.all([loadMarkdownExportModule(), loadMarkdownExportModule()]);
    expect(first).toBe(second);
    expect(first.serializeJsonToMarkdown(doc(title("T")))).toBe("# T");
  });
});
