import type { Editor } from "@tiptap/core";
import { NodeSelection, TextSelection, type Selection } from "@tiptap/pm/state";
import { CellSelection } from "@tiptap/pm/tables";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PageEditorHandle } from "../../editor";
import { createPageEditorHandle } from "../../editor/component/editorHandle";
import { createEditorSession } from "../../editor/component/editorSession";
import { rememberSelectionAtBlur } from "../../editor/component/heldSelection";
import { createTestEditor, destroyTestEditor, textPos } from "../../editor/testing/editorHarness";
import { formatMenuCommand } from "./formatMenuCommand";

/** An editor handle that records the calls the menu command makes, and refuses as often as told. */
function fakeEditor(selection: { from: number; to: number }, refusals: number) {
  const calls: string[] = [];
  let refused = 0;
  const handle = {
    getPageId: () => "p",
    holdSelection: () => ({ restore: () => (calls.push(`select ${selection.from}-${selection.to}`), true), release: () => undefined }),
    getSelectionRange: () => selection,
    focusMatchRange: (from: number, to: number) => (calls.push(`select ${from}-${to}`), true),
    focusEditor: () => void calls.push("focus"),
    runCommand: (id: string) => {
      calls.push(`run ${id}`);
      return refused++ >= refusals;
    },
  } as unknown as PageEditorHandle;
  return { handle, calls };
}

afterEach(() => vi.useRealTimers());

describe("a format command from the menu", () => {
  it.each([
    ["a selection, accepted at once", { from: 7, to: 11 }, 0, ["select 7-11", "run format.bold"], true],
    ["a caret, accepted at once", { from: 7, to: 7 }, 0, ["select 7-7", "run format.bold"], true],
    ["a selection, refused once", { from: 7, to: 11 }, 1, ["select 7-11", "run format.bold", "select 7-11", "run format.bold"], false],
    ["a caret, refused once", { from: 7, to: 7 }, 1, ["select 7-7", "run format.bold", "select 7-7", "run format.bold"], false],
    ["a selection, refused twice", { from: 7, to: 11 }, 2, ["select 7-11", "run format.bold", "select 7-11", "run format.bold"], false],
  ])("with %s: gives the editor its selection back, then runs (again in the next task)", (_case, selection, refusals, expected, answer) => {
    vi.useFakeTimers();
    const { handle, calls } = fakeEditor(selection, refusals);
    expect(formatMenuCommand(() => handle, "format.bold")).toBe(answer);
    // The second try waits for the next task, when the focus has come back from the menu.
    expect(calls).toEqual(expected.slice(0, 2));
    vi.runAllTimers();
    expect(calls).toEqual(expected);
  });

  it("is dropped with no editor, and not retried once the editor has gone", () => {
    vi.useFakeTimers();
    expect(formatMenuCommand(() => null, "format.bold")).toBe(false);
    const { handle, calls } = fakeEditor({ from: 1, to: 3 }, 1);
    let editor: PageEditorHandle | null = handle;
    formatMenuCommand(() => editor, "edit.undo");
    editor = null;
    vi.runAllTimers();
    expect(calls).toEqual(["select 1-3", "run edit.undo"]);
  });
});

// The real editor: whatever the user selected is what the command acts on, also when the menu
// took the focus away. A divider goes after a selected figure or table, never in its place.
describe("a format command from the menu on the editor's own selection", () => {
  const t = (text: string) => ({ type: "text", text });
  const para = (text: string) => ({ type: "paragraph", content: [t(text)] });
  const cell = (text: string) => ({ type: "tableCell", content: [para(text)] });
  const doc = {
    type: "doc",
    content: [
      { type: "title", content: [t("T")] },
      para("one two"),
      { type: "imageFigure", attrs: { assetId: "a1", ext: "png", mime: "image/png" }, content: [{ type: "figcaption" }] },
      { type: "table", content: [{ type: "tableRow", content: [cell("c1"), cell("c2")] }] },
      para("end"),
    ],
  };
  const topPos = (e: Editor, name: string) => {
    let at = -1;
    e.state.doc.forEach((node, pos) => void (at < 0 && node.type.name === name && (at = pos)));
    return at;
  };
  const cellPos = (e: Editor, text: string) => e.state.doc.resolve(textPos(e.state.doc, text)).before(-1);
  const selections: Array<[string, (e: Editor) => Selection]> = [
    ["a word", (e) => TextSelection.create(e.state.doc, textPos(e.state.doc, "two"), textPos(e.state.doc, "two") + 3)],
    ["a figure", (e) => NodeSelection.create(e.state.doc, topPos(e, "imageFigure"))],
    ["a table", (e) => NodeSelection.create(e.state.doc, topPos(e, "table"))],
    ["two cells", (e) => CellSelection.create(e.state.doc, cellPos(e, "c1"), cellPos(e, "c2"))],
  ];
  /** Each block, with its text and, for text, which of its characters are bold. */
  const outline = (e: Editor) => {
    const out: string[] = [];
    e.state.doc.forEach((node) => {
      if (node.type.name === "title") return;
      const bold: string[] = [];
      node.descendants((child) => void (child.isText && child.marks.some((m) => m.type.name === "bold") && bold.push(child.text!)));
      out.push(`${node.type.name}${node.textContent ? `:${node.textContent}` : ""}${bold.length ? ` bold[${bold.join(",")}]` : ""}`);
    });
    return out;
  };
  const expected: Record<string, Record<string, string[]>> = {
    "format.separator": {
      "a word": ["paragraph:one ", "horizontalRule", "imageFigure", "table:c1c2", "paragraph:end"],
      "a figure": ["paragraph:one two", "imageFigure", "horizontalRule", "table:c1c2", "paragraph:end"],
      "a table": ["paragraph:one two", "imageFigure", "table:c1c2", "horizontalRule", "paragraph:end"],
    },
    "format.bold": {
      "a word": ["paragraph:one two bold[two]", "imageFigure", "table:c1c2", "paragraph:end"],
      "a table": ["paragraph:one two", "imageFigure", "table:c1c2 bold[c1,c2]", "paragraph:end"],
      "two cells": ["paragraph:one two", "imageFigure", "table:c1c2 bold[c1,c2]", "paragraph:end"],
    },
  };
  const cases = Object.entries(expected).flatMap(([command, bySelection]) =>
    selections
      .filter(([name]) => name in bySelection)
      .flatMap(([name, select]) =>
        (["the editor still holds it", "the menu took the focus", "the focus came back with a caret read from the screen"] as const).map((focus) => [command, name, focus, select, bySelection[name]] as const),
      ),
  );

  let editor: Editor | null = null;
  let elsewhere: HTMLInputElement | null = null;
  afterEach(() => {
    if (editor) destroyTestEditor(editor);
    elsewhere?.remove();
    editor = elsewhere = null;
  });
  const mounted = () => {
    const e = (editor = createTestEditor(doc));
    const session = createEditorSession("p");
    session.editor = e;
    session.ready = true;
    return { e, session, handle: createPageEditorHandle(session) };
  };

  it.each(cases)("%s on %s, when %s", (command, _name, focus, select, after) => {
    const { e, session, handle } = mounted();
    e.view.focus();
    e.view.dispatch(e.state.tr.setSelection(select(e)));
    const before = e.state.selection;
    if (focus !== "the editor still holds it") {
      elsewhere = document.body.appendChild(document.createElement("input"));
      elsewhere.focus();
      rememberSelectionAtBlur(session, e);
    }
    // The page read the screen's selection as the focus came back: a caret in the last line.
    if (focus === "the focus came back with a caret read from the screen") {
      e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, textPos(e.state.doc, "end") + 1)));
    }
    expect(formatMenuCommand(() => handle, command)).toBe(true);
    expect(outline(e)).toEqual(after);
    if (command === "format.bold") expect(e.state.selection.eq(before)).toBe(true);
  });

  it("acts on a range the host selected after the focus went, not on the selection the editor lost it with", () => {
    const { e, session, handle } = mounted();
    e.view.dispatch(e.state.tr.setSelection(NodeSelection.create(e.state.doc, topPos(e, "imageFigure"))));
    rememberSelectionAtBlur(session, e);
    const end = textPos(e.state.doc, "end");
    expect(handle.focusMatchRange(end, end + 3)).toBe(true);
    expect(formatMenuCommand(() => handle, "format.bold")).toBe(true);
    expect(outline(e)).toEqual(["paragraph:one two", "imageFigure", "table:c1c2", "paragraph:end bold[end]"]);
  });

  it("a command refused at first runs in the next task on the selection, moved with the text typed before it", () => {
    vi.useFakeTimers();
    const { e, handle } = mounted();
    e.view.dispatch(e.state.tr.setSelection(NodeSelection.create(e.state.doc, topPos(e, "imageFigure"))));
    e.setEditable(false);
    expect(formatMenuCommand(() => handle, "format.separator")).toBe(false);
    e.setEditable(true);
    // Text typed before the figure meanwhile, and the caret gone to the title as the focus came back.
    e.view.dispatch(e.state.tr.insertText("zero ", textPos(e.state.doc, "one")));
    e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, 1)));
    vi.runAllTimers();
    expect(outline(e)).toEqual(["paragraph:zero one two", "imageFigure", "horizontalRule", "table:c1c2", "paragraph:end"]);
  });
});
