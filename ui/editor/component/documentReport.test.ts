import { Fragment } from "@tiptap/pm/model";
import { afterEach, describe, expect, test } from "vitest";
import { createTestEditor, destroyTestEditor, pressKey, setCaret, textPos, typeText } from "../testing/editorHarness";
import { createDocumentReporter } from "./documentReport";
import type { Editor } from "@tiptap/core";

const para = (text: string) => ({ type: "paragraph", content: [{ type: "text", text }] });
const page = {
  type: "doc",
  content: [
    { type: "title", content: [{ type: "text", text: "Plan" }] },
    para("First"),
    { type: "bulletList", content: [{ type: "listItem", content: [para("Item")] }] },
    para("Last"),
  ],
};

let editor: Editor | null = null;
afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = null;
});

describe("the reported document", () => {
  // Each edit is followed by a report; every report must equal a whole serialisation.
  const edits: Array<[string, (editor: Editor) => void]> = [
    ["typing inside a block", (e) => (setCaret(e, textPos(e.state.doc, "First", 5)), typeText(e, "!"))],
    ["a split", (e) => (setCaret(e, textPos(e.state.doc, "Last", 2)), pressKey(e, "Enter"))],
    ["a join", (e) => (setCaret(e, textPos(e.state.doc, "st", 0)), pressKey(e, "Backspace"))],
    ["typing in a list", (e) => (setCaret(e, textPos(e.state.doc, "Item", 4)), typeText(e, "s"))],
    ["the title", (e) => (setCaret(e, textPos(e.state.doc, "Plan", 4)), typeText(e, " B"))],
    ["undo", (e) => void e.commands.undo()],
    ["a block deleted", (e) => void e.commands.deleteRange({ from: e.state.doc.child(0).nodeSize, to: e.state.doc.child(0).nodeSize + e.state.doc.child(1).nodeSize })],
  ];

  test("after each of a run of edits, equals the whole document's JSON", () => {
    editor = createTestEditor(page);
    const report = createDocumentReporter();
    expect(report(editor.state.doc)).toEqual(editor.getJSON());
    for (const [what, edit] of edits) {
      edit(editor);
      expect(report(editor.state.doc), what).toEqual(editor.getJSON());
    }
  });

  test("a block the document holds twice is reported as two objects, so mending one leaves the other", () => {
    editor = createTestEditor(page);
    const report = createDocumentReporter();
    report(editor.state.doc);
    const doc = editor.state.doc;
    const twice = doc.copy(Fragment.from([doc.child(0), doc.child(1), doc.child(1)]));
    const reported = report(twice) as { content: unknown[] };
    expect(reported.content[1]).toEqual(reported.content[2]);
    expect(reported.content[1]).not.toBe(reported.content[2]);
  });
});
