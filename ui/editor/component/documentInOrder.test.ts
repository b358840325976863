import { Editor, type JSONContent } from "@tiptap/core";
import { EditorState } from "@tiptap/pm/state";
import { afterEach, describe, expect, test } from "vitest";
import { normalizeDocument } from "../document/normalizeDocument";
import { createEditorExtensions } from "../extensions/createEditorExtensions";
import { documentInOrder } from "./documentInOrder";

// The first pass gives a page's blocks their identifiers before the rules run; whatever the
// stored page, the result must be what the rules' plugins give when they meet it as stored.

const t = (text: string) => ({ type: "text", text });
const para = (text = "", blockId?: string) => ({ type: "paragraph", ...(blockId ? { attrs: { blockId } } : {}), ...(text ? { content: [t(text)] } : {}) });
const item = (text: string) => ({ type: "listItem", content: [para(text)] });
const cell = (text: string, blockId?: string) => ({ type: "tableCell", content: [para(text, blockId)] });
const row = (...cells: unknown[]) => ({ type: "tableRow", content: cells });
const table = (rows: unknown[], blockId?: string) => ({ type: "table", ...(blockId ? { attrs: { blockId } } : {}), content: rows });
const page = (...body: unknown[]) => ({ type: "doc", content: [{ type: "title", content: [t("Page")] }, ...body] });
const hr = () => ({ type: "horizontalRule" });

const cases: Array<[string, unknown]> = [
  [
    "no identifiers anywhere",
    page(
      para("one"),
      { type: "bulletList", content: [item("a"), { type: "listItem", content: [para("b"), { type: "orderedList", content: [item("c")] }] }] },
      { type: "taskList", content: [{ type: "taskItem", attrs: { checked: true }, content: [para("task")] }] },
      { type: "blockquote", content: [para("quoted"), para("again")] },
      table([row(cell("x"), cell("y")), row(cell("1"), cell("2"))]),
      para("end"),
    ),
  ],
  ["duplicates, nested and at the top, the first holder first", page(para("a", "blk_same"), { type: "blockquote", content: [para("b", "blk_same")] }, para("c", "blk_same"), para("d"))],
  ["a table missing a cell, the page without identifiers", page(para("before"), table([row(cell("x"), cell("y")), row(cell("1"))]), para("after"))],
  [
    "a table missing a cell, itself in order, another block without an identifier",
    page(para("before"), table([row(cell("x", "blk_c1"), cell("y", "blk_c2")), row(cell("1", "blk_c3"))], "blk_t"), para("after")),
  ],
  ["a table missing a cell beside an untouched one", page(table([row(cell("x"), cell("y")), row(cell("1"))]), table([row(cell("p", "blk_p"))], "blk_q"), para("z", "blk_z"))],
  ["right-to-left text", page(para("\u05e9\u05dc\u05d5\u05dd"), { type: "bulletList", content: [item("\u0645\u0631\u062d\u0628\u0627")] })],
  ["a run of dividers", page(para("a"), hr(), hr(), hr(), para("b"))],
  ["a page ending with a table", page(para("a"), table([row(cell("x"))]))],
  ["a list whose content breaks the schema", page({ type: "bulletList", content: [para("not an item")] }, para("b"))],
  ["an address typed into old text", page(para("see https://example.com and more"), para("www.example.org "))],
];

/** The document as JSON, each identifier the stored page did not hold written as "fresh". */
function withFreshMarked(json: unknown, stored: ReadonlySet<string>): unknown {
  if (Array.isArray(json)) return json.map((value) => withFreshMarked(value, stored));
  if (typeof json !== "object" || json === null) return json;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(json)) {
    out[key] = key === "blockId" && typeof value === "string" && !stored.has(value) ? "fresh" : withFreshMarked(value, stored);
  }
  return out;
}

function idsOf(json: unknown, out: string[] = []): string[] {
  if (Array.isArray(json)) for (const value of json) idsOf(value, out);
  else if (typeof json === "object" && json !== null) {
    for (const [key, value] of Object.entries(json)) {
      if (key === "blockId" && typeof value === "string") out.push(value);
      else idsOf(value, out);
    }
  }
  return out;
}

let editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors) editor.destroy();
  editors = [];
});

function openEditor(content: unknown): Editor {
  const editor = new Editor({ element: null, extensions: createEditorExtensions(), content: normalizeDocument(content) as JSONContent, injectCSS: false });
  editors.push(editor);
  return editor;
}

/** The rules' plugins over the document as stored: the first transaction of a fresh state. */
function rulesAsStored(editor: Editor): EditorState {
  const state = EditorState.create({ doc: editor.state.doc, plugins: editor.extensionManager.plugins });
  return state.apply(state.tr);
}

describe("the first pass over a stored page", () => {
  test.each(cases)("%s: the rules' own answer", (_label, content) => {
    const stored = new Set(idsOf(content));
    const expected = rulesAsStored(openEditor(content)).doc.toJSON();
    const actual = documentInOrder(openEditor(content)).doc.toJSON();
    expect(withFreshMarked(actual, stored)).toEqual(withFreshMarked(expected, stored));
    const ids = idsOf(actual);
    expect(new Set(ids).size).toBe(ids.length);
  });

  test("the table missing a cell is repaired when the identifiers touch it, and left when they do not", () => {
    const rowLengths = (doc: ReturnType<Editor["state"]["doc"]["toJSON"]>, index: number) =>
      (doc.content[index].content as Array<{ content: unknown[] }>).map((r) => r.content.length);
    expect(rowLengths(documentInOrder(openEditor(cases[2][1])).doc.toJSON(), 2)).toEqual([2, 2]);
    expect(rowLengths(documentInOrder(openEditor(cases[3][1])).doc.toJSON(), 2)).toEqual([2, 1]);
  });

  test("a page already in order keeps its document", () => {
    const editor = openEditor(documentInOrder(openEditor(cases[0][1])).doc.toJSON());
    expect(documentInOrder(editor).doc).toBe(editor.state.doc);
  });
});
