import { Editor, generateHTML, generateJSON, type JSONContent } from "@tiptap/core";
import { afterEach, describe, expect, test, vi } from "vitest";
import { createTestEditor, destroyTestEditor, outline, typeText, setCaret } from "../testing/editorHarness";
import { createEditorExtensions } from "./createEditorExtensions";

const t = (text: string, marks?: Array<{ type: string }>) => ({ type: "text", text, ...(marks ? { marks } : {}) });
const titled = (...body: unknown[]) => ({ type: "doc", content: [{ type: "title", content: [t("Page")] }, ...body] });

let editor: Editor | null = null;
afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = null;
});

function findNode(json: JSONContent, type: string): JSONContent {
  if (json.type === type) return json;
  for (const child of json.content ?? []) {
    const found = findNode(child, type);
    if (found.type === type) return found;
  }
  return {};
}

describe("the editor's JSON form", () => {
  const everyType = titled(
    { type: "paragraph", content: [t("p")] },
    { type: "heading", attrs: { level: 2 }, content: [t("h")] },
    { type: "blockquote", content: [{ type: "paragraph", content: [t("q")] }] },
    { type: "horizontalRule" },
    { type: "bulletList", content: [{ type: "listItem", content: [{ type: "paragraph", content: [t("b")] }] }] },
    { type: "orderedList", content: [{ type: "listItem", content: [{ type: "paragraph", content: [t("o")] }] }] },
    { type: "taskList", content: [{ type: "taskItem", content: [{ type: "paragraph", content: [t("c")] }] }] },
  );

  test.each([
    ["title", ["dir", "blockId"]],
    ["paragraph", ["indent", "dir", "blockId"]],
    ["heading", ["dir", "blockId", "level"]],
    ["blockquote", ["dir", "blockId"]],
    ["horizontalRule", ["blockId"]],
    ["bulletList", ["blockId"]],
    ["orderedList", ["blockId", "start", "type"]],
    ["listItem", ["dir"]],
    ["taskList", ["blockId"]],
    ["taskItem", ["dir", "checked"]],
  ])("%s writes every attribute in the order %j", (type, keys) => {
    editor = createTestEditor(everyType);
    expect(Object.keys(findNode(editor.getJSON(), type).attrs ?? {})).toEqual(keys);
  });

  test("attribute defaults", () => {
    editor = createTestEditor(everyType);
    const json = editor.getJSON();
    expect(findNode(json, "paragraph").attrs).toMatchObject({ indent: 0, dir: null });
    expect(findNode(json, "orderedList").attrs).toMatchObject({ start: 1, type: null });
    expect(findNode(json, "taskItem").attrs).toEqual({ dir: null, checked: false });
  });

  test("node keys come in the order type, attrs, content, marks, text", () => {
    editor = createTestEditor(titled({ type: "paragraph", content: [{ text: "x", marks: [{ type: "bold" }], type: "text" }] }));
    const paragraph = editor.getJSON().content![1];
    expect(Object.keys(paragraph)).toEqual(["type", "attrs", "content"]);
    expect(Object.keys(paragraph.content![0])).toEqual(["type", "marks", "text"]);
  });

  test("marks are listed link, bold, italic, underline, highlight, and a link writes all its attributes", () => {
    const marks = [{ type: "highlight" }, { type: "underline" }, { type: "italic" }, { type: "bold" }, { type: "link", attrs: { href: "https://a.example" } }];
    editor = createTestEditor(titled({ type: "paragraph", content: [t("x", marks)] }));
    const text = editor.getJSON().content![1].content![0];
    expect(text.marks!.map((m) => m.type)).toEqual(["link", "bold", "italic", "underline", "highlight"]);
    expect(text.marks![0].attrs).toEqual({
      href: "https://a.example",
      target: "_blank",
      rel: "noopener noreferrer nofollow",
      class: null,
      title: null,
    });
    expect(text.marks![4].attrs).toBeUndefined();
  });

  test("attributes the type does not declare are dropped", () => {
    editor = createTestEditor(titled({ type: "paragraph", attrs: { indent: 2, colour: "red", src: "x" }, content: [t("p")] }));
    expect(editor.getJSON().content![1].attrs).toEqual({ indent: 2, dir: null, blockId: expect.any(String) });
  });

  test("out-of-range values are kept as stored: a level-5 heading shows as h1", () => {
    editor = createTestEditor(titled({ type: "heading", attrs: { level: 5 }, content: [t("deep")] }));
    expect(editor.getJSON().content![1].attrs!.level).toBe(5);
    expect(editor.view.dom.children[1].tagName).toBe("H1");
  });

  test("the title admits no marks", () => {
    editor = createTestEditor({ type: "doc", content: [{ type: "title" }, { type: "paragraph" }] });
    setCaret(editor, 1);
    editor.commands.toggleBold();
    typeText(editor, "Plain");
    expect(editor.getJSON().content![0].content).toEqual([{ type: "text", text: "Plain" }]);
  });
});

describe("a document the schema cannot read", () => {
  test.each([
    ["an unknown node type", titled({ type: "mystery" })],
    ["an unknown mark", titled({ type: "paragraph", content: [t("x", [{ type: "strike" }])] })],
    ["an empty text node", titled({ type: "paragraph", content: [{ type: "text", text: "" }] })],
    ["a text node without text", titled({ type: "paragraph", content: [{ type: "text" }] })],
  ])("with %s opens as one empty paragraph that refuses every change", (_label, content) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    editor = createTestEditor(content);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
    expect(outline(editor)).toEqual(["paragraph:"]);
    editor.view.dispatch(editor.state.tr.insertText("typed", 1));
    expect(outline(editor)).toEqual(["paragraph:"]);
  });
});

describe("HTML form", () => {
  const extensions = createEditorExtensions();

  test("renders the document's own attributes", () => {
    const html = generateHTML(
      {
        type: "doc",
        content: [
          { type: "title", attrs: { blockId: "  blk_t  ", dir: "rtl" }, content: [t("T")] },
          { type: "paragraph", attrs: { indent: 2, blockId: "   " }, content: [t("u", [{ type: "underline" }]), t("h", [{ type: "highlight" }])] },
          { type: "orderedList", attrs: { start: 3, type: "a" }, content: [{ type: "listItem", content: [{ type: "paragraph" }] }] },
          { type: "orderedList", content: [{ type: "listItem", content: [{ type: "paragraph" }] }] },
          { type: "taskList", content: [{ type: "taskItem", attrs: { checked: true }, content: [{ type: "paragraph" }] }] },
        ],
      },
      extensions,
    );
    const root = document.createElement("div");
    root.innerHTML = html;
    const title = root.querySelector("h1")!;
    expect(title.getAttribute("data-type")).toBe("title");
    expect(title.getAttribute("data-block-id")).toBe("blk_t");
    expect(title.getAttribute("dir")).toBe("rtl");
    const paragraph = root.querySelector("p")!;
    expect(paragraph.getAttribute("data-indent")).toBe("2");
    expect(paragraph.getAttribute("style")).toMatch(/margin-inline-start:\s*56px/);
    expect(paragraph.hasAttribute("data-block-id")).toBe(false);
    expect(paragraph.querySelector("u")?.textContent).toBe("u");
    expect(paragraph.querySelector("mark")?.textContent).toBe("h");
    const [lettered, plain] = [...root.querySelectorAll("ol")];
    expect(lettered.getAttribute("start")).toBe("3");
    expect(lettered.getAttribute("type")).toBe("a");
    expect(lettered.getAttribute("style")).toMatch(/--ol-start:\s*3/);
    expect(plain.hasAttribute("start")).toBe(false);
    expect(plain.hasAttribute("type")).toBe(false);
    expect(plain.getAttribute("style")).toMatch(/--ol-start:\s*1/);
    const task = root.querySelector('li[data-type="taskItem"]')!;
    expect(task.getAttribute("data-checked")).toBe("true");
  });

  test.each([
    ['<h1 data-type="title">T</h1>', "title", {}],
    ['<p data-indent="3">x</p>', "paragraph", { indent: 3 }],
    ['<p data-indent="deep">x</p>', "paragraph", { indent: 0 }],
    ['<p data-block-id="blk_x" dir="rtl">x</p>', "paragraph", { blockId: "blk_x", dir: "rtl" }],
    ['<p dir="ltr">x</p>', "paragraph", { dir: null }],
    ["<h1>Heading</h1>", "heading", { level: 1 }],
  ])("parses %s", (html, type, attrs) => {
    const json = generateJSON(html, extensions);
    expect(json.content[0].type).toBe(type);
    expect(json.content[0].attrs ?? {}).toMatchObject(attrs);
  });
});
