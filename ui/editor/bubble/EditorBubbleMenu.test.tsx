import type { Editor } from "@tiptap/core";
import { EditorState } from "@tiptap/pm/state";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { setCaret, textPos } from "../testing/editorHarness";
import { PageEditor } from "../component/PageEditor";
import type { PageEditorProps } from "../component/types";

const t = (text: string) => ({ type: "text", text });
const page = {
  id: "page-1",
  content: { type: "doc", content: [{ type: "title", content: [t("Plan")] }, { type: "paragraph", content: [t("Body text here")] }] },
};

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const tick = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

async function mount(props: Partial<PageEditorProps> = {}) {
  const allProps: PageEditorProps = { page, ...props };
  const view = render(<PageEditor {...allProps} />);
  // The caret goes to the page's start after its first frame; selections are made after that.
  await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  await tick();
  const editor = (view.container.querySelector(".tiptap-content") as HTMLElement & { editor: Editor }).editor;
  const rerender = async (next: Partial<PageEditorProps>) => {
    view.rerender(<PageEditor {...allProps} {...next} />);
    await tick();
  };
  return { view, editor, rerender };
}

function select(editor: Editor, text: string, length: number): void {
  const from = textPos(editor.state.doc, text);
  act(() => setCaret(editor, from, from + length));
}

/** The bubble as the page shows it: in the document and not hidden. */
function bubbleShown(): boolean {
  const bubble = document.querySelector<HTMLElement>(".editor-bubble-menu");
  return Boolean(bubble?.isConnected && bubble.style.visibility !== "hidden");
}

describe("the formatting bubble", () => {
  test("opening a page reconfigures the editor only as its view is built", async () => {
    const reconfigure = vi.spyOn(EditorState.prototype, "reconfigure");
    await mount();
    await tick();
    // The view's mount adds the plugins once; a plugin registered after it would rebuild every
    // plugin view of the page a second time.
    expect(reconfigure).toHaveBeenCalledTimes(1);
  });

  test.each([
    { name: "a selection in the body", props: {}, text: "Body", length: 4, shown: true },
    { name: "a selection in the title", props: {}, text: "Plan", length: 4, shown: false },
    { name: "a collapsed selection", props: {}, text: "Body", length: 0, shown: false },
    { name: "the bubble switched off", props: { showBubbleMenu: false }, text: "Body", length: 4, shown: false },
    { name: "a read-only page", props: { readOnly: true }, text: "Body", length: 4, shown: false },
    { name: "the context menu open", props: { isEditorContextMenuOpen: true }, text: "Body", length: 4, shown: false },
  ])("$name: shown $shown", async ({ props, text, length, shown }) => {
    const { editor } = await mount(props);
    select(editor, text, length);
    expect(bubbleShown()).toBe(shown);
  });

  test("holds its buttons, and a button applies its mark to the selection", async () => {
    const { editor } = await mount();
    select(editor, "Body", 4);
    const labels = [...document.querySelectorAll(".editor-bubble-menu button")].map((b) => b.getAttribute("aria-label"));
    expect(labels).toEqual(["Bold", "Italic", "Underline", "Highlight", "Clear formatting"]);
    act(() => void fireEvent.mouseDown(document.querySelector(".editor-bubble-menu button[aria-label='Bold']")!));
    expect(editor.isActive("bold")).toBe(true);
    await tick();
    expect(document.querySelector(".editor-bubble-menu-btn--active")?.getAttribute("aria-label")).toBe("Bold");
  });

  test("switched off while shown it goes, switched on it comes back over the same selection", async () => {
    const { editor, rerender } = await mount();
    select(editor, "Body", 4);
    expect(bubbleShown()).toBe(true);
    await rerender({ showBubbleMenu: false });
    expect(bubbleShown()).toBe(false);
    select(editor, "text", 4);
    expect(bubbleShown()).toBe(false);
    await rerender({ showBubbleMenu: true });
    expect(bubbleShown()).toBe(true);
  });

  test("the context menu's opening hides it and its closing brings it back", async () => {
    const { editor, rerender } = await mount();
    select(editor, "Body", 4);
    await rerender({ isEditorContextMenuOpen: true });
    expect(bubbleShown()).toBe(false);
    await rerender({ isEditorContextMenuOpen: false });
    expect(bubbleShown()).toBe(true);
  });

  test("goes with the editor", async () => {
    const { editor, view } = await mount();
    select(editor, "Body", 4);
    view.unmount();
    await tick();
    expect(bubbleShown()).toBe(false);
    expect(editor.isDestroyed).toBe(true);
  });
});
