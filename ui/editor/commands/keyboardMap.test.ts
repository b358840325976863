import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, test } from "vitest";
import { createTestEditor, destroyTestEditor, outline, pressKey, setCaret, shape, textPos, typeText } from "../testing/editorHarness";
import { canRunEditorCommand, EDITOR_COMMAND_IDS, runEditorCommand } from "./namedCommands";

const t = (text: string) => ({ type: "text", text });
const para = (text: string) => ({ type: "paragraph", content: [t(text)] });
const heading = (level: number, text: string) => ({ type: "heading", attrs: { level }, content: [t(text)] });
const titled = (...body: unknown[]) => ({ type: "doc", content: [{ type: "title", content: [t("Page")] }, ...body] });

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

/** "Page" is 1..5; the first body block's text starts at 7. */
function selectBodyWord(e: Editor, word: string) {
  setCaret(e, textPos(e.state.doc, word), textPos(e.state.doc, word, word.length));
}

const marksAt = (e: Editor, word: string) =>
  e.state.doc
    .nodeAt(textPos(e.state.doc, word))!
    .marks.map((m) => m.type.name)
    .sort();

describe("mark keys", () => {
  test.each([
    ["Mod-b", ["bold"]],
    ["Mod-i", ["italic"]],
    ["Mod-u", ["underline"]],
    ["Mod-Shift-h", ["highlight"]],
  ])("%s toggles %j on the selection", (key, marks) => {
    editor = createTestEditor(titled(para("some words here")));
    selectBodyWord(editor, "words");
    pressKey(editor, key);
    expect(marksAt(editor, "words")).toEqual(marks);
    pressKey(editor, key);
    expect(marksAt(editor, "words")).toEqual([]);
  });
});

describe("block keys", () => {
  test.each([
    ["Mod-Shift-b", "blockquote:text"],
    ["Mod-Shift-7", "orderedList:text"],
    ["Mod-Shift-9", "taskList:text"],
    ["Mod-Alt-1", "heading:text"],
    ["Mod-Alt-2", "heading:text"],
    ["Mod-Alt-3", "heading:text"],
  ])("%s on a paragraph gives %s", (key, row) => {
    editor = createTestEditor(titled(para("text")));
    setCaret(editor, textPos(editor.state.doc, "text", 2));
    pressKey(editor, key);
    expect(outline(editor)[1]).toBe(row);
  });

  test("Mod-Shift-8 makes a lettered list, never a bullet list", () => {
    editor = createTestEditor(titled(para("text")));
    setCaret(editor, textPos(editor.state.doc, "text"));
    pressKey(editor, "Mod-Shift-8");
    const list = editor.state.doc.child(1);
    expect(list.type.name).toBe("orderedList");
    expect(list.attrs.type).toBe("a");
  });

  test.each([
    ["Mod-Alt-2 on a level-2 heading turns it into a paragraph", heading(2, "Sub"), "Mod-Alt-2", "paragraph", undefined],
    ["Mod-Alt-1 on a level-2 heading makes it level 1", heading(2, "Sub"), "Mod-Alt-1", "heading", 1],
    ["Mod-Alt-0 makes the block a paragraph", heading(3, "Sub"), "Mod-Alt-0", "paragraph", undefined],
  ])("%s", (_label, block, key, type, level) => {
    editor = createTestEditor(titled(block));
    setCaret(editor, textPos(editor.state.doc, "Sub", 1));
    pressKey(editor, key);
    const node = editor.state.doc.child(1);
    expect(node.type.name).toBe(type);
    if (level !== undefined) expect(node.attrs.level).toBe(level);
  });

  test.each(["Shift-Enter", "Mod-Enter"])("%s inserts a line break", (key) => {
    editor = createTestEditor(titled(para("onetwo")));
    setCaret(editor, textPos(editor.state.doc, "two"));
    pressKey(editor, key);
    const paragraph = editor.state.doc.child(1);
    expect(paragraph.childCount).toBe(3);
    expect(paragraph.child(1).type.name).toBe("hardBreak");
  });

  test("Enter splits an ordinary block", () => {
    editor = createTestEditor(titled(para("onetwo")));
    setCaret(editor, textPos(editor.state.doc, "two"));
    pressKey(editor, "Enter");
    expect(outline(editor)).toEqual(["title:Page", "paragraph:one", "paragraph:two"]);
  });

  test("Enter in a list item splits the item", () => {
    editor = createTestEditor(titled({ type: "bulletList", content: [{ type: "listItem", content: [para("onetwo")] }] }));
    setCaret(editor, textPos(editor.state.doc, "two"));
    pressKey(editor, "Enter");
    expect(editor.state.doc.child(1).childCount).toBe(2);
  });
});

describe("undo and redo keys", () => {
  test.each([["Shift-Mod-z"], ["Mod-y"]])("Mod-z undoes typing and %s redoes it", (redoKey) => {
    editor = createTestEditor(titled(para("base")));
    setCaret(editor, textPos(editor.state.doc, "base", 4));
    typeText(editor, "!");
    pressKey(editor, "Mod-z");
    expect(outline(editor)[1]).toBe("paragraph:base");
    pressKey(editor, redoKey);
    expect(outline(editor)[1]).toBe("paragraph:base!");
  });
});

describe("named commands", () => {
  test.each([
    ["format.bold", (e: Editor) => marksAt(e, "words"), ["bold"]],
    ["format.italic", (e: Editor) => marksAt(e, "words"), ["italic"]],
    ["format.underline", (e: Editor) => marksAt(e, "words"), ["underline"]],
    ["format.highlight", (e: Editor) => marksAt(e, "words"), ["highlight"]],
    ["format.h1", (e: Editor) => outline(e)[1], "heading:some words here"],
    ["format.quote", (e: Editor) => outline(e)[1], "blockquote:some words here"],
    ["format.bullet-list", (e: Editor) => outline(e)[1], "bulletList:some words here"],
    ["format.numbered-list", (e: Editor) => outline(e)[1], "orderedList:some words here"],
    ["format.checklist", (e: Editor) => outline(e)[1], "taskList:some words here"],
    ["format.separator", (e: Editor) => outline(e).includes("horizontalRule:"), true],
  ])("%s applies and says so", (id, read, expected) => {
    editor = createTestEditor(titled(para("some words here")));
    selectBodyWord(editor, "words");
    expect(canRunEditorCommand(editor, id)).toBe(true);
    expect(runEditorCommand(editor, id)).toBe(true);
    expect(read(editor)).toEqual(expected);
  });

  test("format.clear removes every mark", () => {
    const marked = { type: "text", text: "loud", marks: [{ type: "bold" }, { type: "italic" }, { type: "highlight" }] };
    editor = createTestEditor(titled({ type: "paragraph", content: [marked] }));
    selectBodyWord(editor, "loud");
    expect(runEditorCommand(editor, "format.clear")).toBe(true);
    expect(marksAt(editor, "loud")).toEqual([]);
  });

  test("format.paragraph turns a heading back into a paragraph", () => {
    editor = createTestEditor(titled(heading(2, "Sub")));
    setCaret(editor, textPos(editor.state.doc, "Sub"));
    expect(runEditorCommand(editor, "format.paragraph")).toBe(true);
    expect(outline(editor)[1]).toBe("paragraph:Sub");
  });

  test("format.h2 on a level-2 heading leaves it a level-2 heading", () => {
    editor = createTestEditor(titled(heading(2, "Sub")));
    setCaret(editor, textPos(editor.state.doc, "Sub"));
    runEditorCommand(editor, "format.h2");
    expect(shape(editor).content![1]).toMatchObject({ type: "heading", attrs: { level: 2 } });
  });

  test("format.bullet-list in a heading makes the heading a paragraph inside a new bullet list", () => {
    editor = createTestEditor(titled(heading(2, "Sub")));
    setCaret(editor, textPos(editor.state.doc, "Sub"));
    expect(runEditorCommand(editor, "format.bullet-list")).toBe(true);
    const list = editor.state.doc.child(1);
    expect(list.type.name).toBe("bulletList");
    expect(list.child(0).child(0).type.name).toBe("paragraph");
  });

  test("edit.undo and edit.redo walk the history", () => {
    editor = createTestEditor(titled(para("base")));
    expect(canRunEditorCommand(editor, "edit.undo")).toBe(false);
    setCaret(editor, textPos(editor.state.doc, "base", 4));
    typeText(editor, "!");
    expect(canRunEditorCommand(editor, "edit.redo")).toBe(false);
    expect(runEditorCommand(editor, "edit.undo")).toBe(true);
    expect(outline(editor)[1]).toBe("paragraph:base");
    expect(runEditorCommand(editor, "edit.redo")).toBe(true);
    expect(outline(editor)[1]).toBe("paragraph:base!");
  });

  test.each(["format.h1", "format.paragraph", "format.quote", "format.bullet-list", "format.numbered-list", "format.checklist"])(
    "%s answers for the title itself: the title cannot change type",
    (id) => {
      editor = createTestEditor(titled(para("body")));
      setCaret(editor, 2);
      expect(canRunEditorCommand(editor, id)).toBe(false);
    },
  );

  test("a dry run changes nothing", () => {
    editor = createTestEditor(titled(para("some words here")));
    selectBodyWord(editor, "words");
    const before = editor.state;
    for (const id of EDITOR_COMMAND_IDS) canRunEditorCommand(editor, id);
    expect(editor.state).toBe(before);
  });

  test.each(["format.strike", "", "edit.copy", "format.h4"])("unknown id %j returns false both ways", (id) => {
    editor = createTestEditor(titled(para("text")));
    const before = editor.state.doc;
    expect(runEditorCommand(editor, id)).toBe(false);
    expect(canRunEditorCommand(editor, id)).toBe(false);
    expect(editor.state.doc).toBe(before);
  });
});
