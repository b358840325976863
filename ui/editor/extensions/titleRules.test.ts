import type { Editor } from "@tiptap/core";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, test } from "vitest";
import { createTestEditor, destroyTestEditor, outline, pressKey, setCaret, textPos, typeText } from "../testing/editorHarness";

const t = (text: string) => ({ type: "text", text });
const para = (text = "") => (text ? { type: "paragraph", content: [t(text)] } : { type: "paragraph" });
const item = (text: string) => ({ type: "listItem", content: [para(text)] });
const doc = (...content: unknown[]) => ({ type: "doc", content });
const titled = (title: string, ...body: unknown[]) => doc({ type: "title", content: title ? [t(title)] : [] }, ...body);

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

function selectedText(e: Editor): string {
  const { from, to } = e.state.selection;
  return e.state.doc.textBetween(from, to, "|");
}

describe("Enter in the title", () => {
  test.each([
    { label: "mid-title: the rest, with its leading space, goes to a new paragraph", caretAfter: "Meeting", title: "Meeting", moved: " notes" },
    { label: "at the end: an empty paragraph", caretAfter: "Meeting notes", title: "Meeting notes", moved: "" },
    { label: "at the start: all text moves down", caretAfter: "", title: "", moved: "Meeting notes" },
  ])("$label", ({ caretAfter, title, moved }) => {
    editor = createTestEditor(titled("Meeting notes", para("Body")));
    setCaret(editor, 1 + caretAfter.length);
    pressKey(editor, "Enter");
    expect(outline(editor)).toEqual([`title:${title}`, `paragraph:${moved}`, "paragraph:Body"]);
    const { $from } = editor.state.selection;
    expect($from.index(0)).toBe(1);
    expect($from.parentOffset).toBe(0);
  });

  test("never splits the title into two titles, even from a selection inside it", () => {
    editor = createTestEditor(titled("Alpha Beta", para()));
    setCaret(editor, 3, 7);
    pressKey(editor, "Enter");
    expect(outline(editor)).toEqual(["title:Al", "paragraph:pha Beta", "paragraph:"]);
  });
});

describe("Backspace and Delete around the title", () => {
  test.each([
    ["at the start of the title", "Page"],
    ["at the start of an empty title", ""],
  ])("Backspace %s does nothing", (_label, title) => {
    editor = createTestEditor(titled(title, para("Body")));
    setCaret(editor, 1);
    const before = editor.state.doc;
    const event = pressKey(editor, "Backspace");
    expect(editor.state.doc.eq(before)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
  });

  test.each(["Backspace", "Delete"])("%s with the title node-selected does nothing", (key) => {
    editor = createTestEditor(titled("Page", para("Body")));
    editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, 0)));
    const before = editor.state.doc;
    pressKey(editor, key);
    expect(editor.state.doc.eq(before)).toBe(true);
  });

  test("at the start of an empty paragraph below the title deletes it and goes to the title's end", () => {
    editor = createTestEditor(titled("Page", para("   "), para("Next")));
    setCaret(editor, textPos(editor.state.doc, "   "));
    pressKey(editor, "Backspace");
    expect(outline(editor)).toEqual(["title:Page", "paragraph:Next"]);
    expect(editor.state.selection.from).toBe(5);
  });

  test("at the start of a non-empty paragraph below the title only moves the caret", () => {
    editor = createTestEditor(titled("Page", para("Body")));
    setCaret(editor, textPos(editor.state.doc, "Body"));
    pressKey(editor, "Backspace");
    expect(outline(editor)).toEqual(["title:Page", "paragraph:Body"]);
    expect(editor.state.selection.from).toBe(5);
  });

  test("a heading right below the title is never merged into it", () => {
    editor = createTestEditor(titled("Page", { type: "heading", attrs: { level: 2 }, content: [t("Sub")] }));
    setCaret(editor, textPos(editor.state.doc, "Sub"));
    pressKey(editor, "Backspace");
    expect(outline(editor).slice(0, 2)).toEqual(["title:Page", "heading:Sub"]);
  });

  test("Backspace deeper in the body is left to the usual rules", () => {
    editor = createTestEditor(titled("Page", para("One"), para("Two")));
    setCaret(editor, textPos(editor.state.doc, "Two"));
    pressKey(editor, "Backspace");
    expect(outline(editor)).toEqual(["title:Page", "paragraph:OneTwo"]);
  });
});

describe("the title stays first", () => {
  test("a paragraph moved before the title is refused", () => {
    editor = createTestEditor(titled("Page", para("Body")));
    const { doc: current } = editor.state;
    const body = current.child(1);
    const tr = editor.state.tr.delete(current.child(0).nodeSize, current.child(0).nodeSize + body.nodeSize).insert(0, body);
    editor.view.dispatch(tr);
    expect(outline(editor)).toEqual(["title:Page", "paragraph:Body"]);
  });

  test.each(["Mod-Alt-0", "Mod-Alt-1", "Mod-Shift-b", "Mod-Shift-7"])("%s with the caret in the title changes nothing", (key) => {
    editor = createTestEditor(titled("Page", para("Body")));
    setCaret(editor, 3);
    const before = editor.state.doc;
    pressKey(editor, key);
    expect(editor.state.doc.eq(before)).toBe(true);
  });
});

describe("typed shortcuts in the title", () => {
  test.each([
    ["# Heading", "# Heading"],
    ["- item", "- item"],
    ["1. first", "1. first"],
    ["> quote", "> quote"],
    ["[ ] task", "[ ] task"],
    ["a -> b", "a \u2192 b"],
  ])("typing %j leaves the title a title holding %j", (typed, expected) => {
    editor = createTestEditor(titled("", para("Body")));
    setCaret(editor, 1);
    typeText(editor, typed);
    expect(outline(editor)).toEqual([`title:${expected}`, "paragraph:Body"]);
  });
});

describe("select all", () => {
  const listDoc = () =>
    titled("Page", para("Intro"), { type: "bulletList", content: [item("First item"), item("Second")] }, para("Outro"));

  test("in a list item: the item's text, then the whole body, then nothing more", () => {
    editor = createTestEditor(listDoc());
    setCaret(editor, textPos(editor.state.doc, "First", 2));
    pressKey(editor, "Mod-a");
    expect(selectedText(editor)).toBe("First item");
    pressKey(editor, "Mod-a");
    expect(selectedText(editor)).toBe("Intro|First item|Second|Outro");
    const whole = editor.state.selection;
    pressKey(editor, "Mod-a");
    expect(editor.state.selection.eq(whole)).toBe(true);
  });

  test("in a paragraph: the paragraph's text first", () => {
    editor = createTestEditor(listDoc());
    setCaret(editor, textPos(editor.state.doc, "Outro", 1));
    pressKey(editor, "Mod-a");
    expect(selectedText(editor)).toBe("Outro");
  });

  test("in the title: only the title's text, every time", () => {
    editor = createTestEditor(listDoc());
    setCaret(editor, 2);
    const event = pressKey(editor, "Mod-a");
    expect(event.defaultPrevented).toBe(true);
    expect(selectedText(editor)).toBe("Page");
    pressKey(editor, "Mod-a");
    expect(selectedText(editor)).toBe("Page");
  });

  test("with Shift held it is not the title-aware select-all", () => {
    editor = createTestEditor(listDoc());
    setCaret(editor, 2);
    pressKey(editor, "Mod-Shift-a");
    expect(editor.state.selection.empty).toBe(true);
  });
});

describe("cut widening in lists", () => {
  const threeItems = () =>
    titled("Page", { type: "bulletList", content: [item("Apples"), item("Pears"), item("Plums")] }, para("After"));

  test("the full text of two items becomes a range over the items, and cutting removes both", () => {
    editor = createTestEditor(threeItems());
    const from = textPos(editor.state.doc, "Apples");
    const to = textPos(editor.state.doc, "Pears", "Pears".length);
    setCaret(editor, from, to);
    const event = pressKey(editor, "Mod-x");
    expect(event.defaultPrevented).toBe(false);
    // The platform's cut deletes the selection next, as the editor's cut handler does.
    editor.view.dispatch(editor.state.tr.deleteSelection());
    expect(outline(editor)).toEqual(["title:Page", "bulletList:Plums", "paragraph:After"]);
    expect(editor.state.doc.child(1).childCount).toBe(1);
  });

  test("the full text of one item node-selects that item", () => {
    editor = createTestEditor(threeItems());
    setCaret(editor, textPos(editor.state.doc, "Pears"), textPos(editor.state.doc, "Pears", 5));
    pressKey(editor, "Mod-x");
    const { selection } = editor.state;
    expect(selection).toBeInstanceOf(NodeSelection);
    expect((selection as NodeSelection).node.type.name).toBe("listItem");
    expect((selection as NodeSelection).node.textContent).toBe("Pears");
  });

  test("part of an item's text is left as it is", () => {
    editor = createTestEditor(threeItems());
    setCaret(editor, textPos(editor.state.doc, "Pears", 1), textPos(editor.state.doc, "Pears", 4));
    const before = editor.state.selection;
    pressKey(editor, "Mod-x");
    expect(editor.state.selection.eq(before)).toBe(true);
  });

  test("a selection outside lists is left as it is", () => {
    editor = createTestEditor(threeItems());
    setCaret(editor, textPos(editor.state.doc, "After"), textPos(editor.state.doc, "After", 5));
    pressKey(editor, "Mod-x");
    expect(editor.state.selection).toBeInstanceOf(TextSelection);
    expect(selectedText(editor)).toBe("After");
  });
});
