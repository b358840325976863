import type { Editor } from "@tiptap/core";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { pressKey, setCaret, textPos, typeText } from "../testing/editorHarness";
import { createEditorSession } from "./editorSession";
import { createPageEditorHandle } from "./editorHandle";
import { PageEditor } from "./PageEditor";
import type { PageEditorHandle, PageEditorProps } from "./types";

const t = (text: string, marks?: unknown[]) => ({ type: "text", text, ...(marks ? { marks } : {}) });
const para = (text: string) => ({ type: "paragraph", content: [t(text)] });
const titled = (title: string, ...body: unknown[]) => ({
  type: "doc",
  content: [{ type: "title", ...(title ? { content: [t(title)] } : {}) }, ...body],
});

afterEach(cleanup);

type Doc = { content: Array<{ type: string; content?: Array<{ text?: string; type: string; marks?: Array<{ type: string }> }> }> };

async function mount(props: Partial<PageEditorProps> = {}) {
  const ref = createRef<PageEditorHandle>();
  const onContentChange = vi.fn<NonNullable<PageEditorProps["onContentChange"]>>();
  const allProps: PageEditorProps = { page: { id: "page-1", content: titled("Plan", para("Body text")) }, onContentChange, ...props };
  const view = render(<PageEditor ref={ref} {...allProps} />);
  // The editor announces itself ready on the next tick, after focusing its start.
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  const dom = view.container.querySelector(".tiptap-content") as HTMLElement & { editor: Editor };
  const rerender = (next: Partial<PageEditorProps>) => view.rerender(<PageEditor ref={ref} {...allProps} {...next} />);
  return { ref, handle: ref.current!, editor: dom.editor, dom, view, onContentChange, rerender };
}

const reportedTitle = (doc: Record<string, unknown>) =>
  ((doc as unknown as Doc).content[0].content ?? []).map((n) => n.text).join("");

describe("opening a page", () => {
  test("stored content that is empty opens with the caret in an empty title showing the placeholder", async () => {
    const { editor, dom } = await mount({ page: { id: "p", content: null } });
    expect(editor.state.selection.from).toBe(1);
    const title = dom.querySelector("h1[data-type='title']")!;
    expect(title.classList.contains("is-empty")).toBe(true);
    expect(title.getAttribute("data-placeholder")).toBe("Title");
    expect(dom.querySelector("p")?.getAttribute("data-placeholder")).toBe("");
  });

  test("lays out the outer element, the surface and the text element with the page's settings", async () => {
    const { view, dom } = await mount({ etag: "abc", pageWidth: "wide", fontSize: 19, fontFamily: "lora", spellCheck: true });
    const outer = view.container.querySelector(".page-editor") as HTMLElement;
    expect(outer.getAttribute("data-page")).toBe("page-1");
    expect(outer.classList.contains("page-editor--read-only")).toBe(false);
    const surface = outer.querySelector(".editor-surface") as HTMLElement;
    expect(surface.classList.contains("editor-surface--wide")).toBe(true);
    expect(surface.getAttribute("data-page-width")).toBe("wide");
    expect(surface.style.getPropertyValue("--editor-font-size")).toBe("19px");
    expect(surface.style.getPropertyValue("--editor-font-family")).toBe("'Lora', Georgia, serif");
    expect(dom.getAttribute("data-etag")).toBe("abc");
    expect(dom.getAttribute("spellcheck")).toBe("true");
  });

  test("defaults: standard width, no font properties, empty etag, spell checking off", async () => {
    const { view, dom } = await mount({ fontFamily: "default" });
    const surface = view.container.querySelector(".editor-surface") as HTMLElement;
    expect(surface.classList.contains("editor-surface--standard")).toBe(true);
    expect(surface.getAttribute("style") ?? "").toBe("");
    expect(dom.getAttribute("data-etag")).toBe("");
    expect(dom.getAttribute("spellcheck")).toBe("false");
  });

  test("a new etag and the spell-check switch reach the text element without a new editor", async () => {
    const { dom, editor, rerender, view } = await mount({ etag: "one" });
    rerender({ etag: "two", spellCheck: true });
    const now = view.container.querySelector(".tiptap-content") as HTMLElement & { editor: Editor };
    expect(now.editor).toBe(editor);
    expect(dom.getAttribute("data-etag")).toBe("two");
    expect(dom.getAttribute("spellcheck")).toBe("true");
  });
});

describe("change reports", () => {
  test("an editable editor reports its document once when it mounts, then every change", async () => {
    const { editor, onContentChange } = await mount();
    expect(onContentChange).toHaveBeenCalledTimes(1);
    setCaret(editor, textPos(editor.state.doc, "Body", 4));
    typeText(editor, "!");
    expect(onContentChange).toHaveBeenCalledTimes(2);
    const reported = onContentChange.mock.calls[1][0] as unknown as Doc;
    expect(reported.content[1].content![0].text).toBe("Body! text");
    expect(onContentChange.mock.calls.map((call) => call[1].origin)).toEqual(["load", "edit"]);
  });

  test("content the editor cannot read is shown empty and never reported, so it cannot be saved over the page", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { editor, onContentChange } = await mount({ page: { id: "p", content: titled("Kept", { type: "mystery" }) } });
    warn.mockRestore();
    expect(editor.state.doc.childCount).toBe(1);
    expect(editor.state.doc.child(0).type.name).toBe("paragraph");
    typeText(editor, "x");
    expect(editor.state.doc.textContent).toBe("");
    expect(onContentChange).not.toHaveBeenCalled();
  });

  test("a selection change alone is not reported", async () => {
    const { editor, onContentChange } = await mount();
    setCaret(editor, 3);
    expect(onContentChange).toHaveBeenCalledTimes(1);
  });

  test("read-only: no report at mount, keys change nothing, the handle refuses edits", async () => {
    const { editor, dom, handle, onContentChange, view } = await mount({ readOnly: true });
    expect(onContentChange).not.toHaveBeenCalled();
    expect(view.container.querySelector(".page-editor")!.classList.contains("page-editor--read-only")).toBe(true);
    expect(dom.getAttribute("contenteditable")).toBe("false");
    const before = editor.state.doc;
    setCaret(editor, textPos(editor.state.doc, "Body", 2));
    pressKey(editor, "Enter");
    pressKey(editor, "Backspace");
    pressKey(editor, "Mod-b");
    expect(editor.state.doc.eq(before)).toBe(true);
    expect(handle.insertTextAtSelection("x")).toBe(false);
    expect(handle.insertTextAtDocumentEnd("x")).toBe(false);
    expect(handle.replaceRange(7, 9, "x")).toBe(false);
    expect(handle.runCommand("format.bold")).toBe(false);
    expect(handle.canRunCommand("format.bold")).toBe(false);
    expect(editor.state.doc.eq(before)).toBe(true);
    expect(onContentChange).not.toHaveBeenCalled();
  });

  test("switching read-only off makes the same editor editable and reports once", async () => {
    const { editor, rerender, view, onContentChange } = await mount({ readOnly: true });
    rerender({ readOnly: false });
    const dom = view.container.querySelector(".tiptap-content") as HTMLElement & { editor: Editor };
    expect(dom.editor).toBe(editor);
    expect(editor.isEditable).toBe(true);
    expect(onContentChange).toHaveBeenCalledTimes(1);
    rerender({ readOnly: true });
    expect(editor.isEditable).toBe(false);
    expect(onContentChange).toHaveBeenCalledTimes(1);
  });
});

describe("sidebar rename", () => {
  test("setTitleText changes the title without a report and without an undo step", async () => {
    const { editor, handle, onContentChange } = await mount();
    onContentChange.mockClear();
    handle.setTitleText("Renamed");
    expect(editor.state.doc.child(0).textContent).toBe("Renamed");
    expect(onContentChange).not.toHaveBeenCalled();
    expect(handle.canRunCommand("edit.undo")).toBe(false);
    setCaret(editor, textPos(editor.state.doc, "Body", 4));
    typeText(editor, "!");
    expect(reportedTitle(onContentChange.mock.calls[0][0])).toBe("Renamed");
  });

  test("an empty name empties the title", async () => {
    const { editor, handle } = await mount();
    handle.setTitleText("");
    expect(editor.state.doc.child(0).childCount).toBe(0);
  });
});

describe("replacing the content", () => {
  test("replaces the whole document, normalised, not as an undo step, reported by default", async () => {
    const { editor, handle, onContentChange } = await mount();
    onContentChange.mockClear();
    expect(handle.replaceDocumentContent({ type: "doc", content: [para("From elsewhere"), para("More")] })).toBe(true);
    expect(editor.state.doc.child(0).type.name).toBe("title");
    expect(editor.state.doc.child(0).textContent).toBe("From elsewhere");
    expect(onContentChange).toHaveBeenCalledTimes(1);
    expect(handle.canRunCommand("edit.undo")).toBe(false);
  });

  test("with emitUpdate false nothing is reported", async () => {
    const { editor, handle, onContentChange } = await mount();
    onContentChange.mockClear();
    expect(handle.replaceDocumentContent(titled("Remote", para("changed")), { emitUpdate: false })).toBe(true);
    expect(editor.state.doc.child(1).textContent).toBe("changed");
    expect(onContentChange).not.toHaveBeenCalled();
  });

  // The content another window saved arrives while the caret is where the user just put it
  // ("Be|ta"). The other window's document has the same blocks (block ids and all) as this one.
  type Json = { type: string; attrs?: unknown; text?: string; content?: Json[] };
  const setText = (block: Json, text: string) => (block.content = [{ type: "text", text }]);
  test.each([
    ["an edit in a later block", (doc: Json) => setText(doc.content![3], "Gamma, changed"), 2],
    ["an edit in an earlier block", (doc: Json) => setText(doc.content![1], "Alpha and so on"), 2],
    ["an edit after the caret in its own block", (doc: Json) => setText(doc.content![2], "Beta and more"), 2],
    ["an edit in the title", (doc: Json) => setText(doc.content![0], "Plan B"), 2],
    ["a block added before the caret", (doc: Json) => doc.content!.splice(1, 0, { ...doc.content![1], attrs: { ...(doc.content![1].attrs as object), blockId: `blk_${"0".repeat(32)}` }, content: [{ type: "text", text: "New" }] }), 3],
    ["a block removed before the caret", (doc: Json) => doc.content!.splice(1, 1), 1],
    [
      "every block given other ids, and an edit after the caret",
      (doc: Json) => {
        doc.content!.forEach((block, i) => (block.attrs = { ...(block.attrs as object), blockId: `blk_${String(i).repeat(32)}` }));
        setText(doc.content![2], "Beta and more");
      },
      2,
    ],
  ])("keeps the caret where it was through %s", async (_name, change, block) => {
    const { editor, handle } = await mount({ page: { id: "p", content: titled("Plan", para("Alpha"), para("Beta"), para("Gamma")) } });
    const incoming = JSON.parse(JSON.stringify(editor.getJSON())) as Json;
    change(incoming);
    setCaret(editor, textPos(editor.state.doc, "Beta", 2));
    expect(handle.replaceDocumentContent(incoming, { emitUpdate: false })).toBe(true);
    expect(editor.getJSON()).toEqual(incoming);
    const { from, to } = editor.state.selection;
    expect(to).toBe(from);
    expect(from).toBe(textPos(editor.state.doc, "Beta", 2));
    expect(editor.state.doc.child(block).textContent.startsWith("Beta")).toBe(true);
  });

  test("keeps a selection over text the other window did not touch", async () => {
    const { editor, handle } = await mount({ page: { id: "p", content: titled("Plan", para("Alpha"), para("Beta"), para("Gamma")) } });
    const incoming = JSON.parse(JSON.stringify(editor.getJSON())) as Json;
    setText(incoming.content![1], "Alpha, longer");
    setCaret(editor, textPos(editor.state.doc, "Beta"), textPos(editor.state.doc, "Gamma", 3));
    handle.replaceDocumentContent(incoming, { emitUpdate: false });
    const { from, to } = editor.state.selection;
    expect(editor.state.doc.textBetween(from, to, "|")).toBe("Beta|Gam");
  });

  test("content the schema cannot read shows the empty document instead", async () => {
    const { editor, handle } = await mount();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(handle.replaceDocumentContent(titled("X", { type: "mystery" }))).toBe(true);
    warn.mockRestore();
    expect(editor.state.doc.childCount).toBe(2);
    expect(editor.state.doc.child(0).type.name).toBe("title");
    expect(editor.state.doc.textContent).toBe("");
  });

  test("before the editor is ready it returns false and changes nothing", () => {
    const ref = createRef<PageEditorHandle>();
    render(<PageEditor ref={ref} page={{ id: "p", content: titled("Kept", para("x")) }} />);
    expect(ref.current!.replaceDocumentContent(titled("New"))).toBe(false);
    expect(ref.current!.getQueryMatches("kept")).toHaveLength(1);
  });
});

describe("menu commands with the caret in the title", () => {
  test("bold applies to the last selection in the body", async () => {
    const { editor, handle } = await mount();
    setCaret(editor, textPos(editor.state.doc, "Body"), textPos(editor.state.doc, "Body", 4));
    setCaret(editor, 2);
    expect(handle.runCommand("format.bold")).toBe(true);
    const first = editor.state.doc.child(1).child(0);
    expect([first.text, first.marks.map((m) => m.type.name)]).toEqual(["Body", ["bold"]]);
    expect(editor.state.doc.child(0).textContent).toBe("Plan");
  });

  test("without a body selection, a block command acts at the start of the first body block", async () => {
    const { editor, handle } = await mount();
    expect(editor.state.selection.from).toBe(1);
    expect(handle.runCommand("format.h2")).toBe(true);
    expect(editor.state.doc.child(0).type.name).toBe("title");
    expect(editor.state.doc.child(1).type.name).toBe("heading");
    expect(handle.getSelectionRange()).toEqual({ from: 7, to: 7 });
  });
});

describe("inserting text", () => {
  test("plain text with two lines goes in as one text run with a line break character", async () => {
    const { editor, handle } = await mount();
    setCaret(editor, textPos(editor.state.doc, "text"));
    expect(handle.insertTextAtSelection("one\ntwo ")).toBe(true);
    const paragraph = editor.state.doc.child(1);
    expect(paragraph.childCount).toBe(1);
    expect(paragraph.textContent).toBe("Body one\ntwo text");
  });

  test("text holding markup goes in parsed: a bold element gives bold text", async () => {
    const { editor, handle } = await mount();
    setCaret(editor, textPos(editor.state.doc, "text"));
    expect(handle.insertTextAtSelection("<strong>loud</strong>")).toBe(true);
    const loud = editor.state.doc.nodeAt(textPos(editor.state.doc, "loud"))!;
    expect(loud.marks.map((m) => m.type.name)).toEqual(["bold"]);
  });

  test("an empty text does nothing and succeeds", async () => {
    const { editor, handle } = await mount();
    const before = editor.state.doc;
    expect(handle.insertTextAtSelection("")).toBe(true);
    expect(editor.state.doc).toBe(before);
  });

  test("at the document end, text is appended to a closing paragraph", async () => {
    const { editor, handle } = await mount();
    expect(handle.insertTextAtDocumentEnd(" end")).toBe(true);
    expect(editor.state.doc.childCount).toBe(2);
    expect(editor.state.doc.child(1).textContent).toBe("Body text end");
  });

  test("at the document end after another block, a new paragraph takes the text", async () => {
    const { editor, handle } = await mount({ page: { id: "p", content: titled("Plan", para("Body")) } });
    // A document ending with a divider, as stored pages can before the trailing paragraph is added.
    const end = editor.state.doc.content.size;
    const last = editor.state.doc.lastChild!;
    editor.view.dispatch(
      editor.state.tr
        .replaceWith(end - last.nodeSize, end, editor.schema.nodes.horizontalRule.create())
        .setMeta("skipTrailingNode", true),
    );
    expect(editor.state.doc.lastChild!.type.name).toBe("horizontalRule");
    expect(handle.insertTextAtDocumentEnd("after")).toBe(true);
    const names: string[] = [];
    editor.state.doc.forEach((node) => names.push(`${node.type.name}:${node.textContent}`));
    expect(names).toEqual(["title:Plan", "horizontalRule:", "paragraph:after"]);
  });

  test.each([
    ["from equal to to", 7, 7],
    ["from after to", 9, 7],
    ["a negative from", -1, 4],
    ["to past the end", 7, 9999],
  ])("replaceRange refuses %s", async (_label, from, to) => {
    const { editor, handle } = await mount();
    const before = editor.state.doc;
    expect(handle.replaceRange(from, to, "x")).toBe(false);
    expect(editor.state.doc).toBe(before);
  });

  test("replaceRange puts plain text in the range, or an empty paragraph for an empty text", async () => {
    const { editor, handle } = await mount();
    const start = textPos(editor.state.doc, "Body");
    expect(handle.replaceRange(start, start + 4, "Main")).toBe(true);
    expect(editor.state.doc.child(1).textContent).toBe("Main text");
    const paragraph = editor.state.doc.child(1);
    const from = editor.state.doc.child(0).nodeSize;
    expect(handle.replaceRange(from, from + paragraph.nodeSize, "")).toBe(true);
    expect(editor.state.doc.child(1).textContent).toBe("");
  });
});

describe("in-note search through the handle", () => {
  test("matches, focusing the first match and a chosen range", async () => {
    const { editor, handle } = await mount({ page: { id: "p", content: titled("Plan", para("plan and planning")) } });
    const matches = handle.getQueryMatches("plan");
    expect(matches.map((m) => m.from)).toEqual([1, 7, 16]);
    expect(handle.getQueryMatches("plan", 2)).toHaveLength(2);
    expect(handle.focusFirstMatch("planning")).toBe(true);
    expect(handle.getSelectionRange()).toEqual({ from: 16, to: 24 });
    expect(handle.hasSelection()).toBe(true);
    expect(handle.focusFirstMatch("absent")).toBe(false);
    expect(handle.focusMatchRange(7, 11)).toBe(true);
    expect(editor.state.doc.textBetween(editor.state.selection.from, editor.state.selection.to)).toBe("plan");
    expect(handle.focusMatchRange(11, 11)).toBe(false);
    expect(handle.focusMatchRange(5, 9999)).toBe(false);
  });
});

describe("a match revealed as the page opens", () => {
  // The host reveals a search match as soon as the new page's editor exists; the caret the
  // editor puts at the page's top after its first paint must not take that selection away.
  test.each([
    ["revealed at once", 0],
    ["revealed a frame later", 20],
  ])("%s: the match stays selected", async (_name, delay) => {
    const ref = createRef<PageEditorHandle>();
    render(<PageEditor ref={ref} page={{ id: "p", content: titled("Plan", para("plan and planning")) }} />);
    if (delay) await act(() => new Promise((resolve) => setTimeout(resolve, delay)));
    expect(ref.current!.focusFirstMatch("planning")).toBe(true);
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(ref.current!.getSelectionRange()).toEqual({ from: 16, to: 24 });
  });

  test("without one, the page opens with the caret at its top", async () => {
    const ref = createRef<PageEditorHandle>();
    render(<PageEditor ref={ref} page={{ id: "p", content: titled("Plan", para("plan and planning")) }} />);
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(ref.current!.getSelectionRange()).toEqual({ from: 1, to: 1 });
  });
});

describe("the selection the editor lost the focus with", () => {
  // A native menu takes the focus; coming back, the page may read a caret from the screen
  // before the menu's command arrives. The user pressing in the page again ends that.
  test.each([
    ["nothing done in the page since", false, "Body"],
    ["a key pressed in the page since", true, "text"],
  ])("with %s, a menu command acts on the right one", async (_name, pressed, expected) => {
    const { editor, handle, dom } = await mount();
    const body = textPos(editor.state.doc, "Body");
    setCaret(editor, body, body + 4);
    editor.view.focus();
    fireEvent.blur(dom);
    if (pressed) fireEvent.keyDown(dom, { key: "Shift" });
    const text = textPos(editor.state.doc, "text");
    setCaret(editor, text, text + 4);
    const held = handle.holdSelection()!;
    expect(held.restore()).toBe(true);
    held.release();
    expect(editor.state.doc.textBetween(editor.state.selection.from, editor.state.selection.to)).toBe(expected);
  });
});

describe("context menu requests", () => {
  test("inside the text: at the selection, with the current state", async () => {
    const onOpenContextMenu = vi.fn();
    const { editor, dom } = await mount({ onOpenContextMenu });
    setCaret(editor, textPos(editor.state.doc, "Body"), textPos(editor.state.doc, "Body", 4));
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 12, clientY: 34 });
    dom.querySelector("p")!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(onOpenContextMenu).toHaveBeenCalledTimes(1);
    expect(onOpenContextMenu.mock.calls[0][0]).toEqual({
      x: 12,
      y: 34,
      hasSelection: true,
      readOnly: false,
      inTable: false,
      imageFigurePos: null,
      imageFigureCropped: false,
      insertionFallback: "selection",
      spellContext: null,
    });
  });

  test("around the text: at the document end", async () => {
    const onOpenContextMenu = vi.fn();
    const { view } = await mount({ onOpenContextMenu, readOnly: true });
    fireEvent.contextMenu(view.container.querySelector(".editor-surface")!, { clientX: 1, clientY: 2 });
    expect(onOpenContextMenu).toHaveBeenCalledTimes(1);
    expect(onOpenContextMenu.mock.calls[0][0]).toMatchObject({
      x: 1,
      y: 2,
      readOnly: true,
      inTable: false,
      imageFigurePos: null,
      insertionFallback: "document-end",
      spellContext: null,
    });
  });

  test("on elements with a menu of their own, nothing is requested", async () => {
    const onOpenContextMenu = vi.fn();
    const { view } = await mount({ onOpenContextMenu });
    const surface = view.container.querySelector(".editor-surface")!;
    const own = document.createElement("div");
    own.setAttribute("data-no-editor-background-contextmenu", "");
    surface.appendChild(own);
    fireEvent.contextMenu(own);
    expect(onOpenContextMenu).not.toHaveBeenCalled();
  });

  test("without a handler the platform's menu is left alone", async () => {
    const { dom } = await mount();
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    dom.querySelector("p")!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe("focus", () => {
  test("a press on the page area itself takes the focus from the editor; focusEditor gives it back", async () => {
    const { handle, editor, view } = await mount();
    editor.view.focus();
    expect(editor.view.hasFocus()).toBe(true);
    fireEvent.mouseDown(view.container.querySelector(".page-editor")!);
    expect(editor.view.hasFocus()).toBe(false);
    handle.focusEditor();
    await act(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    });
    expect(editor.view.hasFocus()).toBe(true);
  });

  test("a press inside the surface leaves the focus alone", async () => {
    const { editor, view } = await mount();
    editor.view.focus();
    fireEvent.mouseDown(view.container.querySelector(".editor-surface")!);
    expect(editor.view.hasFocus()).toBe(true);
  });

  test("the title placeholder shows only while the editor is editable", async () => {
    const { dom } = await mount({ page: { id: "p", content: null }, readOnly: true });
    expect(dom.querySelector("h1")!.hasAttribute("data-placeholder")).toBe(false);
  });
});

describe("the handle", () => {
  test("answers its nothing-values while no editor exists", async () => {
    const handle = createPageEditorHandle(createEditorSession("p"));
    expect(handle.getPageId()).toBe("");
    expect(handle.replaceDocumentContent(titled("x"))).toBe(false);
    expect(handle.getSelectionRange()).toEqual({ from: 0, to: 0 });
    expect(handle.hasSelection()).toBe(false);
    expect(handle.getQueryMatches("x")).toEqual([]);
    expect(handle.focusMatchRange(1, 2)).toBe(false);
    expect(handle.focusFirstMatch("x")).toBe(false);
    expect(handle.runCommand("format.bold")).toBe(false);
    expect(handle.canRunCommand("format.bold")).toBe(false);
    expect(handle.insertTextAtSelection("x")).toBe(false);
    expect(handle.insertTextAtDocumentEnd("x")).toBe(false);
    expect(handle.replaceRange(1, 2, "x")).toBe(false);
    expect(() => handle.setTitleText("x")).not.toThrow();
    expect(() => handle.focusEditor()).not.toThrow();
    expect(() => handle.triggerSpellRecheck()).not.toThrow();
  });

  test("answers the page id once mounted, and nothing-values where there is nothing to act on", async () => {
    const { handle } = await mount();
    expect(handle.getPageId()).toBe("page-1");
    expect(handle.getSelectedImageFigurePos()).toBe(null);
    expect(handle.runTableAction("table.add-row")).toBe(false);
    expect(handle.canRunTableAction("table.add-row")).toBe(false);
    // An empty list has nothing to insert and so has done what was asked.
    expect(handle.insertImageFiguresAtDocumentEnd([])).toBe(true);
    await expect(handle.copyOrCutImageFigureAtPos(null, "copy")).resolves.toBe(false);
    // Outside the desktop program there is no system clipboard to read.
    await expect(handle.pasteImageFromClipboard()).resolves.toBe(false);
    await expect(handle.pasteImageFromClipboardAtDocumentEnd()).resolves.toBe(false);
    expect(handle.deleteImageFigureAtPos(6)).toBe(false);
  });

  test("unmounting destroys the editor; the handle then answers nothing-values", async () => {
    const { handle, editor, view } = await mount();
    view.unmount();
    expect(editor.isDestroyed).toBe(true);
    expect(handle.getPageId()).toBe("");
    expect(handle.getQueryMatches("plan")).toEqual([]);
  });
});
