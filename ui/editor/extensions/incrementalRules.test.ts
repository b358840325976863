import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { EditorState, type Transaction } from "@tiptap/pm/state";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { presentBlockId } from "../document/blockId";
import { createTestEditor, destroyTestEditor } from "../testing/editorHarness";
import { applyDirections } from "./autoDirection";
import { assignBlockIds } from "./blockIds";
import { BlockAttrsStep } from "./blockAttrsStep";
import { emptyBlockDecorationSet } from "./emptyBlockDecorations";
import { keptSpacesDecorationSet } from "./keptSpaces";

// The block rules look only at what an edit changed; after every edit of the table the page must
// be what the rules give when they walk the whole document.

const t = (text: string) => ({ type: "text", text });
const para = (text = "", blockId?: string) => ({ type: "paragraph", ...(blockId ? { attrs: { blockId } } : {}), ...(text ? { content: [t(text)] } : {}) });
const item = (type: string, text: string) => ({ type, ...(type === "taskItem" ? { attrs: { checked: false } } : {}), content: [para(text)] });
const cell = (text: string) => ({ type: "tableCell", content: [para(text)] });

const start = {
  type: "doc",
  content: [
    { type: "title", content: [t("Rules")] },
    para("First", "blk_a"),
    para("", "blk_b"),
    { type: "heading", attrs: { level: 2, blockId: "blk_c" }, content: [t("Heading")] },
    { type: "bulletList", attrs: { blockId: "blk_d" }, content: [item("listItem", "one"), item("listItem", "two")] },
    { type: "taskList", content: [item("taskItem", "task")] },
    { type: "blockquote", content: [para("quoted")] },
    { type: "table", content: [{ type: "tableRow", content: [cell("x"), cell("y")] }] },
    para("Last", "blk_e"),
  ],
};

/** The start of the text of the n-th text block (0 is the title). */
function textStart(doc: ProseMirrorNode, n: number): number {
  let found = -1;
  let seen = 0;
  doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isTextblock) {
      if (seen === n) found = pos + 1;
      seen += 1;
      return false;
    }
    return true;
  });
  if (found < 0) throw new Error(`no text block ${n}`);
  return found;
}

const topLevel = (doc: ProseMirrorNode, index: number) => {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return { pos, node: doc.child(index) };
};

type Edit = [string, (tr: Transaction) => void];

const edits: Edit[] = [
  ["types into a paragraph", (tr) => tr.insertText("more ", textStart(tr.doc, 1))],
  ["types right-to-left text into a list item", (tr) => tr.insertText("שלום ", textStart(tr.doc, 4))],
  ["types right-to-left text into a table cell", (tr) => tr.insertText("مرحبا", textStart(tr.doc, 8))],
  ["empties a paragraph", (tr) => tr.delete(textStart(tr.doc, 1), textStart(tr.doc, 1) + tr.doc.resolve(textStart(tr.doc, 1)).parent.content.size)],
  ["fills the empty paragraph", (tr) => tr.insertText("filled", textStart(tr.doc, 2))],
  ["splits a paragraph", (tr) => tr.split(textStart(tr.doc, 1) + 2)],
  ["joins two paragraphs", (tr) => tr.join(topLevel(tr.doc, 2).pos)],
  ["inserts a copy of a later block above it", (tr) => tr.insert(topLevel(tr.doc, 1).pos, topLevel(tr.doc, 3).node)],
  ["inserts a copy of an earlier block below it", (tr) => tr.insert(topLevel(tr.doc, 5).pos, topLevel(tr.doc, 2).node)],
  ["inserts a copy of a list holding its items", (tr) => tr.insert(tr.doc.content.size, topLevel(tr.doc, 4).node)],
  ["inserts blocks without identifiers", (tr) => tr.insert(topLevel(tr.doc, 2).pos, Array.from({ length: 30 }, (_, i) => tr.doc.type.schema.nodeFromJSON(para(i % 3 ? `new ${i}` : ""))))],
  ["deletes a span across several blocks", (tr) => tr.delete(textStart(tr.doc, 3) + 1, textStart(tr.doc, 12))],
  ["gives a block another's identifier", (tr) => tr.setNodeAttribute(topLevel(tr.doc, 3).pos, "blockId", tr.doc.child(1).attrs.blockId)],
  ["clears an identifier and a direction", (tr) => tr.setNodeAttribute(topLevel(tr.doc, 2).pos, "blockId", null)],
  ["replaces the page with an equal copy", (tr) => tr.replaceWith(0, tr.doc.content.size, tr.doc.content)],
  ["removes the right-to-left text again", (tr) => tr.delete(textStart(tr.doc, 4), textStart(tr.doc, 4) + 5)],
  ["sets marks only", (tr) => tr.addMark(textStart(tr.doc, 1), textStart(tr.doc, 1) + 3, tr.doc.type.schema.marks.bold.create())],
  ["types two spaces into a list item", (tr) => tr.insertText("a  b", textStart(tr.doc, 4))],
  ["types a space at a paragraph's end", (tr) => tr.insertText(" ", textStart(tr.doc, 1) + tr.doc.resolve(textStart(tr.doc, 1)).parent.content.size)],
  ["splits a paragraph at its space", (tr) => tr.split(textStart(tr.doc, 4) + 1)],
  ["joins the halves again", (tr) => tr.join(tr.doc.resolve(textStart(tr.doc, 5)).before(1))],
];

let editor: Editor;
beforeEach(() => {
  editor = createTestEditor(start);
});
afterEach(() => destroyTestEditor(editor));

const idsOf = (doc: ProseMirrorNode) => {
  const ids: Array<[number, string | null]> = [];
  doc.descendants((node, pos) => {
    if ("blockId" in node.attrs) ids.push([pos, presentBlockId(node.attrs.blockId)]);
  });
  return ids;
};

/** The identifiers the whole-document rule keeps: the first holder of each, in document order. */
function keptByWholeDocument(raw: ProseMirrorNode): Map<number, string> {
  const kept = new Map<number, string>();
  const seen = new Set<string>();
  for (const [pos, id] of idsOf(raw)) {
    if (id !== null && !seen.has(id)) kept.set(pos, id);
    if (id !== null) seen.add(id);
  }
  return kept;
}

const decorationsOf = (set: { find(): Array<{ from: number; to: number }> }) =>
  set.find().map(({ from, to }) => [from, to]).sort((a, b) => a[0] - b[0]);

describe("block rules after an edit equal their whole-document result", () => {
  test.each(edits.map((edit, index) => [edit[0], index] as const))("%s (after the edits before it)", (_name, upTo) => {
    for (const [, edit] of edits.slice(0, upTo + 1)) {
      const tr = editor.state.tr;
      edit(tr);
      const raw = tr.doc;
      editor.view.dispatch(tr);
      const doc = editor.state.doc;

      // Nothing more for the whole-document rules to do.
      const fresh = EditorState.create({ doc, schema: doc.type.schema });
      expect(assignBlockIds(doc, fresh.tr)).toBeNull();
      expect(applyDirections(doc, fresh.tr)).toBeNull();
      // The same holders kept their identifiers as the whole-document rule keeps, every other
      // carrier has one of its own.
      const kept = keptByWholeDocument(raw);
      const ids = idsOf(doc);
      for (const [pos, id] of ids) {
        if (kept.has(pos)) expect(id).toBe(kept.get(pos));
        else expect(id).not.toBeNull();
      }
      expect(new Set(ids.map(([, id]) => id)).size).toBe(ids.length);
      const plugin = editor.state.plugins.find((p) => (p as unknown as { key: string }).key.startsWith("emptyBlockDecorations"));
      expect(decorationsOf(plugin!.getState(editor.state))).toEqual(decorationsOf(emptyBlockDecorationSet(doc)));
      const spaces = editor.state.plugins.find((p) => (p as unknown as { key: string }).key.startsWith("keptSpaces"));
      expect(decorationsOf(spaces!.getState(editor.state))).toEqual(decorationsOf(keptSpacesDecorationSet(doc)));
    }
  });
});

describe("one step setting an attribute on many blocks", () => {
  test("equals one attribute step per block, and inverts", () => {
    const doc = editor.state.doc;
    const targets = idsOf(doc).map(([pos]) => pos);
    const many = editor.state.tr;
    for (const [i, pos] of targets.entries()) many.setNodeAttribute(pos, "blockId", `blk_${i}`);
    const step = new BlockAttrsStep("blockId", targets.map((pos, i) => ({ pos, value: `blk_${i}` })).reverse());
    const result = step.apply(doc);
    expect(result.failed).toBeNull();
    expect(result.doc!.eq(many.doc)).toBe(true);
    expect(step.invert(doc).apply(result.doc!).doc!.eq(doc)).toBe(true);
  });

  test("fails on a position without a node", () => {
    const doc = editor.state.doc;
    expect(new BlockAttrsStep("blockId", [{ pos: doc.content.size + 5, value: "x" }]).apply(doc).failed).not.toBeNull();
  });
});
