import type { Editor } from "@tiptap/core";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { createTestEditor, destroyTestEditor } from "../testing/editorHarness";
import { KEEPS_SPACES_CLASS, spacesShowOtherwise } from "./keptSpaces";

describe("which texts read otherwise with their spaces collapsed", () => {
  test.each([
    ["", false],
    ["one word", false],
    ["two words, one space each", false],
    ["no\u00a0break\u00a0spaces", false],
    ["two  spaces", true],
    [" leading", true],
    ["trailing ", true],
    ["a\ttab", true],
    ["a line\nbreak", true],
    [" ", true],
  ])("%j: %s", (text, expected) => {
    expect(spacesShowOtherwise(text)).toBe(expected);
  });
});

const t = (text: string) => ({ type: "text", text });
const para = (text: string) => ({ type: "paragraph", content: [t(text)] });

let editor: Editor;
beforeEach(() => {
  editor = createTestEditor({
    type: "doc",
    content: [
      { type: "title", content: [t("Spaces")] },
      para("plain text"),
      para("two  spaces"),
      { type: "paragraph", content: [t("before"), { type: "hardBreak" }, t("after")] },
      para("another plain one"),
    ],
  });
});
afterEach(() => destroyTestEditor(editor));

const blocks = () => Array.from(editor.view.dom.children) as HTMLElement[];
const keeping = () => blocks().map((block) => block.classList.contains(KEEPS_SPACES_CLASS));
const textStartOf = (index: number) => {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += editor.state.doc.child(i).nodeSize;
  return pos + 1;
};
const select = (from: number, to = from) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));

describe("the blocks that keep their spaces", () => {
  test("those whose spaces would read otherwise, and the one the caret is in", () => {
    select(textStartOf(1) + 2);
    expect(keeping()).toEqual([false, true, true, true, false]);
    select(textStartOf(4));
    expect(keeping()).toEqual([false, false, true, true, true]);
  });

  test("the block typed in keeps them as the typing goes on, and a run of spaces typed stays after the caret leaves", () => {
    select(textStartOf(4) + "another".length);
    editor.view.dispatch(editor.state.tr.insertText(" "));
    editor.view.dispatch(editor.state.tr.insertText(" "));
    expect(keeping()[4]).toBe(true);
    select(textStartOf(1));
    expect(keeping()).toEqual([false, true, true, true, true]);
    expect(editor.state.doc.child(4).textContent).toBe("another   plain one");
  });

  test("a selection over several blocks or of a whole node marks no block for typing", () => {
    select(textStartOf(1), textStartOf(4) + 2);
    expect(keeping()).toEqual([false, false, true, true, false]);
    editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, textStartOf(1) - 1)));
    expect(keeping()).toEqual([false, false, true, true, false]);
  });

  test("a split block: the half the caret is in keeps them, the other collapses", () => {
    select(textStartOf(1) + "plain".length);
    editor.commands.splitBlock();
    expect(keeping()).toEqual([false, false, true, true, true, false]);
  });
});
