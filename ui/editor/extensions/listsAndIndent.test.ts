import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { afterEach, describe, expect, test } from "vitest";
import { createTestEditor, destroyTestEditor, outline, pressKey, setCaret, textPos, typeText } from "../testing/editorHarness";

const t = (text: string) => ({ type: "text", text });
const para = (text = "", indent?: number) => ({
  type: "paragraph",
  ...(indent !== undefined ? { attrs: { indent } } : {}),
  ...(text ? { content: [t(text)] } : {}),
});
const item = (text: string) => ({ type: "listItem", content: [para(text)] });
const ordered = (texts: string[], attrs: Record<string, unknown> = {}) => ({
  type: "orderedList",
  attrs,
  content: texts.map(item),
});
const titled = (...body: unknown[]) => ({ type: "doc", content: [{ type: "title", content: [t("Page")] }, ...body] });

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

const at = (e: Editor, text: string, offset = 0) => setCaret(e, textPos(e.state.doc, text, offset));

/** The ordered lists around the caret, outermost first, as [type, start]. */
function orderedListsAtCaret(e: Editor): Array<[unknown, unknown]> {
  const { $from } = e.state.selection;
  const lists: Array<[unknown, unknown]> = [];
  for (let depth = 1; depth <= $from.depth; depth += 1) {
    const node = $from.node(depth);
    if (node.type.name === "orderedList") lists.push([node.attrs.type, node.attrs.start]);
  }
  return lists;
}

const lists = (e: Editor) => {
  const rows: string[] = [];
  e.state.doc.forEach((node: ProseMirrorNode) => {
    if (node.type.name === "orderedList") rows.push(`${node.attrs.type ?? "1"}@${node.attrs.start}:${node.childCount}`);
    else rows.push(node.type.name);
  });
  return rows;
};

describe("lettered and roman lists", () => {
  test("Mod-Shift-8 makes a lettered list, and again lifts the item back to a paragraph", () => {
    editor = createTestEditor(titled(para("text")));
    at(editor, "text");
    pressKey(editor, "Mod-Shift-8");
    expect(lists(editor)).toEqual(["title", "a@1:1", "paragraph"]);
    pressKey(editor, "Mod-Shift-8");
    expect(outline(editor)).toEqual(["title:Page", "paragraph:text", "paragraph:"]);
  });

  test("Mod-Shift-8 inside a numbered list changes that list to letters", () => {
    editor = createTestEditor(titled(ordered(["one", "two"])));
    at(editor, "two");
    pressKey(editor, "Mod-Shift-8");
    expect(lists(editor)).toEqual(["title", "a@1:2", "paragraph"]);
  });

  test("a lettered list made right after a numbered list does not take over its items", () => {
    editor = createTestEditor(titled(ordered(["one", "two"]), para("three")));
    at(editor, "three");
    expect(editor.commands.toggleLetterList()).toBe(true);
    expect(lists(editor)).toEqual(["title", "1@1:2", "a@1:1", "paragraph"]);
  });

  test("a lettered list made right after a lettered list continues it", () => {
    editor = createTestEditor(titled(ordered(["one"], { type: "a" }), para("two")));
    at(editor, "two");
    editor.commands.toggleLetterList();
    expect(lists(editor)).toEqual(["title", "a@1:2", "paragraph"]);
  });

  test("toggleRomanList works the same way with roman numerals", () => {
    editor = createTestEditor(titled(para("text")));
    at(editor, "text");
    expect(editor.commands.toggleRomanList()).toBe(true);
    expect(lists(editor)).toEqual(["title", "i@1:1", "paragraph"]);
    expect(editor.commands.toggleLetterList()).toBe(true);
    expect(lists(editor)).toEqual(["title", "a@1:1", "paragraph"]);
  });
});

describe("typed list markers", () => {
  test.each([
    { label: "a. makes a lettered list", before: [], typed: "a. ", expected: ["title", "a@1:1", "paragraph"] },
    { label: "A. is accepted and the list stays lower-case", before: [], typed: "A. ", expected: ["title", "a@1:1", "paragraph"] },
    { label: "i. makes a roman list", before: [], typed: "i. ", expected: ["title", "i@1:1", "paragraph"] },
    { label: "c. on a fresh line with no list before stays text", before: [], typed: "c. ", expected: ["title", "paragraph"] },
    {
      label: "ii. after a one-item roman list joins it as its second item",
      before: [ordered(["first"], { type: "i" })],
      typed: "ii. ",
      expected: ["title", "i@1:2", "paragraph"],
    },
    {
      label: "D. after a lettered list ending at c continues it with d",
      before: [ordered(["x", "y", "z"], { type: "a" })],
      typed: "D. ",
      expected: ["title", "a@1:4", "paragraph"],
    },
    {
      label: "c. after a lettered list ending at b continues it",
      before: [ordered(["x", "y"], { type: "a" })],
      typed: "c. ",
      expected: ["title", "a@1:3", "paragraph"],
    },
    {
      label: "i. after a lettered list ending at h continues it as the letter i",
      before: [ordered(["1", "2", "3", "4", "5", "6", "7", "8"], { type: "a" })],
      typed: "i. ",
      expected: ["title", "a@1:9", "paragraph"],
    },
    {
      label: "c. after a roman list ending at 99 continues it",
      before: [ordered(["x"], { type: "i", start: 99 })],
      typed: "c. ",
      expected: ["title", "i@99:2", "paragraph"],
    },
    {
      label: "a. is never joined to a lettered list before it",
      before: [ordered(["x"], { type: "a" })],
      typed: "a. ",
      expected: ["title", "a@1:1", "a@1:1", "paragraph"],
    },
    {
      label: "e. after a lettered list ending at c does nothing",
      before: [ordered(["x", "y", "z"], { type: "a" })],
      typed: "e. ",
      expected: ["title", "a@1:3", "paragraph"],
    },
    { label: "ab. is no marker", before: [], typed: "ab. ", expected: ["title", "paragraph"] },
  ])("$label", ({ before, typed, expected }) => {
    editor = createTestEditor(titled(...before, para("")));
    setCaret(editor, editor.state.doc.content.size - 1);
    typeText(editor, typed);
    expect(lists(editor)).toEqual(expected);
  });

  test("a marker that stays text keeps what was typed", () => {
    editor = createTestEditor(titled(para("")));
    setCaret(editor, editor.state.doc.content.size - 1);
    typeText(editor, "c. ");
    expect(outline(editor)[1]).toBe("paragraph:c. ");
  });

  test("in the title a marker is only text", () => {
    editor = createTestEditor({ type: "doc", content: [{ type: "title" }, para("")] });
    setCaret(editor, 1);
    typeText(editor, "a. b");
    expect(outline(editor)[0]).toBe("title:a. b");
  });

  test("the stock numbered marker still works beside them", () => {
    editor = createTestEditor(titled(para("")));
    setCaret(editor, editor.state.doc.content.size - 1);
    typeText(editor, "3. ");
    expect(lists(editor)).toEqual(["title", "1@3:1", "paragraph"]);
  });
});

describe("Tab and Shift-Tab in lists", () => {
  test("nested levels go numbers, letters, roman numerals, numbers", () => {
    editor = createTestEditor(titled(ordered(["one", "two", "three", "four"])));
    at(editor, "two");
    pressKey(editor, "Tab");
    expect(orderedListsAtCaret(editor).map(([type]) => type)).toEqual([null, "a"]);
    at(editor, "three");
    pressKey(editor, "Tab");
    pressKey(editor, "Tab");
    expect(orderedListsAtCaret(editor).map(([type]) => type)).toEqual([null, "a", "i"]);
    at(editor, "four");
    pressKey(editor, "Tab");
    pressKey(editor, "Tab");
    pressKey(editor, "Tab");
    expect(orderedListsAtCaret(editor).map(([type]) => type)).toEqual([null, "a", "i", null]);
  });

  test("Shift-Tab lifts the item and renumbers its new level", () => {
    editor = createTestEditor(titled(ordered(["one", "two", "three"])));
    at(editor, "two");
    pressKey(editor, "Tab");
    at(editor, "three");
    pressKey(editor, "Tab");
    pressKey(editor, "Tab");
    expect(orderedListsAtCaret(editor).map(([type]) => type)).toEqual([null, "a", "i"]);
    pressKey(editor, "Shift-Tab");
    expect(orderedListsAtCaret(editor).map(([type]) => type)).toEqual([null, "a"]);
  });

  test("a bullet item nests under its bullet list without renumbering anything", () => {
    editor = createTestEditor(titled({ type: "bulletList", content: [item("one"), item("two")] }));
    at(editor, "two");
    pressKey(editor, "Tab");
    expect(editor.state.doc.child(1).childCount).toBe(1);
    expect(editor.state.doc.child(1).child(0).child(1).type.name).toBe("bulletList");
  });

  test("Tab on the first item does nothing and keeps the key", () => {
    editor = createTestEditor(titled(ordered(["one", "two"])));
    at(editor, "one");
    const before = editor.state.doc;
    const event = pressKey(editor, "Tab");
    expect(editor.state.doc.eq(before)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
  });

  test("Shift-Tab on a top-level item lifts it out of the list", () => {
    editor = createTestEditor(titled(ordered(["one"])));
    at(editor, "one");
    pressKey(editor, "Shift-Tab");
    expect(outline(editor)[1]).toBe("paragraph:one");
  });

  test("task items nest too", () => {
    const task = (text: string) => ({ type: "taskItem", content: [para(text)] });
    editor = createTestEditor(titled({ type: "taskList", content: [task("a"), task("b")] }));
    at(editor, "b");
    pressKey(editor, "Tab");
    expect(editor.state.doc.child(1).child(0).child(1).type.name).toBe("taskList");
  });
});

describe("paragraph indentation", () => {
  const indentOf = (e: Editor, text: string) => {
    let found: unknown;
    e.state.doc.descendants((node) => {
      if (node.type.name === "paragraph" && node.textContent === text) found = node.attrs.indent;
    });
    return found;
  };

  test.each([
    { label: "below a paragraph of indent 2, at most 3", above: para("above", 2), presses: 5, expected: 3 },
    { label: "below a heading, at most 1", above: { type: "heading", attrs: { level: 2 }, content: [t("H")] }, presses: 3, expected: 1 },
    { label: "right below the title, at most 1", above: null, presses: 2, expected: 1 },
    { label: "never above 8", above: para("above", 8), presses: 12, expected: 8 },
  ])("Tab: $label", ({ above, presses, expected }) => {
    editor = createTestEditor(above ? titled(above, para("me")) : titled(para("me")));
    at(editor, "me");
    for (let i = 0; i < presses; i += 1) pressKey(editor, "Tab");
    expect(indentOf(editor, "me")).toBe(expected);
  });

  test("indenting brings a paragraph deeper than the cap down to the cap", () => {
    editor = createTestEditor(titled(para("above", 1), para("me", 6)));
    at(editor, "me");
    expect(editor.commands.indent()).toBe(true);
    expect(indentOf(editor, "me")).toBe(2);
  });

  test("Shift-Tab outdents down to 0 and no further", () => {
    editor = createTestEditor(titled(para("me", 2)));
    at(editor, "me");
    pressKey(editor, "Shift-Tab");
    expect(indentOf(editor, "me")).toBe(1);
    pressKey(editor, "Shift-Tab");
    pressKey(editor, "Shift-Tab");
    expect(indentOf(editor, "me")).toBe(0);
  });

  test("outdenting a stored value above 8 brings it to 8", () => {
    editor = createTestEditor(titled(para("me", 12)));
    at(editor, "me");
    editor.commands.outdent();
    expect(indentOf(editor, "me")).toBe(8);
  });

  test("every paragraph touched by the selection moves, in one undo step", () => {
    editor = createTestEditor(titled(para("above", 3), para("one", 0), { type: "blockquote", content: [para("two", 1)] }));
    setCaret(editor, textPos(editor.state.doc, "one", 1), textPos(editor.state.doc, "two", 1));
    pressKey(editor, "Tab");
    expect([indentOf(editor, "one"), indentOf(editor, "two")]).toEqual([1, 2]);
    editor.commands.undo();
    expect([indentOf(editor, "one"), indentOf(editor, "two")]).toEqual([0, 1]);
  });

  test("indent and outdent do nothing but succeed inside a list item", () => {
    editor = createTestEditor(titled({ type: "bulletList", content: [item("x")] }));
    at(editor, "x");
    const before = editor.state.doc;
    expect(editor.commands.indent()).toBe(true);
    expect(editor.commands.outdent()).toBe(true);
    expect(editor.state.doc.eq(before)).toBe(true);
  });

  test("Backspace at the start of an indented paragraph outdents it", () => {
    editor = createTestEditor(titled(para("prev"), para("me", 2)));
    at(editor, "me");
    pressKey(editor, "Backspace");
    expect(indentOf(editor, "me")).toBe(1);
    expect(outline(editor).slice(1, 3)).toEqual(["paragraph:prev", "paragraph:me"]);
  });

  test("Backspace at the start of a paragraph with indent 0 joins it with the block before", () => {
    editor = createTestEditor(titled(para("prev"), para("me", 0)));
    at(editor, "me");
    pressKey(editor, "Backspace");
    expect(outline(editor)[1]).toBe("paragraph:prevme");
  });
});

describe("checked task items", () => {
  const task = (text: string, checked: boolean) => ({ type: "taskItem", attrs: { checked }, content: [para(text)] });

  test("Enter at the start of a checked item adds an empty unchecked item above and keeps the caret", () => {
    editor = createTestEditor(titled({ type: "taskList", content: [task("Buy milk", true)] }));
    at(editor, "Buy milk");
    pressKey(editor, "Enter");
    const list = editor.state.doc.child(1);
    expect(list.childCount).toBe(2);
    expect([list.child(0).attrs.checked, list.child(0).textContent]).toEqual([false, ""]);
    expect([list.child(1).attrs.checked, list.child(1).textContent]).toEqual([true, "Buy milk"]);
    expect(editor.state.selection.from).toBe(textPos(editor.state.doc, "Buy milk"));
  });

  test("Enter at the start of an unchecked item is the usual split", () => {
    editor = createTestEditor(titled({ type: "taskList", content: [task("Buy milk", false)] }));
    at(editor, "Buy milk");
    pressKey(editor, "Enter");
    const list = editor.state.doc.child(1);
    expect(list.childCount).toBe(2);
    expect(editor.state.selection.$from.parent.textContent).toBe("Buy milk");
  });

  test("the check box shows the stored state, names its task and toggles it; a read-only page keeps it", () => {
    editor = createTestEditor(titled({ type: "taskList", content: [task("Buy milk", true), task("", false)] }));
    const items = [...editor.view.dom.querySelectorAll<HTMLLIElement>('ul[data-type="taskList"] > li')];
    const boxes = items.map((li) => li.querySelector<HTMLInputElement>("label > input[type=checkbox]")!);
    expect(items.map((li) => [li.dataset.checked, boxes[items.indexOf(li)].checked])).toEqual([["true", true], ["false", false]]);
    expect(boxes.map((box) => box.getAttribute("aria-label"))).toEqual(["Task item checkbox for Buy milk", "Task item checkbox for empty task item"]);
    expect(items[0].querySelector("label > span")?.textContent).toBe("Task item checkbox for Buy milk");
    expect(items[0].querySelector("label")?.contentEditable).toBe("false");

    boxes[1].checked = true;
    boxes[1].dispatchEvent(new Event("change"));
    const list = () => editor.state.doc.child(1);
    expect([list().child(0).attrs.checked, list().child(1).attrs.checked]).toEqual([true, true]);
    expect(items[1].dataset.checked).toBe("true");

    editor.setEditable(false);
    boxes[0].checked = false;
    boxes[0].dispatchEvent(new Event("change"));
    expect([list().child(0).attrs.checked, boxes[0].checked]).toEqual([true, true]);
  });
});

describe("arrows", () => {
  test.each([
    ["->", "\u2192"],
    ["=>", "\u21d2"],
    ["<-", "\u2190"],
    ["a -> b", "a \u2192 b"],
    ["<->", "\u2190>"],
  ])("typing %j gives %j", (typed, result) => {
    editor = createTestEditor(titled(para("")));
    setCaret(editor, editor.state.doc.content.size - 1);
    typeText(editor, typed);
    expect(outline(editor)[1]).toBe(`paragraph:${result}`);
  });

  test("Backspace right after a replacement brings the typed characters back", () => {
    editor = createTestEditor(titled(para("")));
    setCaret(editor, editor.state.doc.content.size - 1);
    typeText(editor, "->");
    pressKey(editor, "Backspace");
    expect(outline(editor)[1]).toBe("paragraph:->");
  });
});
