import type { Editor } from "@tiptap/core";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { NodeSelection } from "@tiptap/pm/state";
import "../testing/editorHarness";
import { invoke } from "../../shell/invoke";
import { PageEditorWithMenu, type PageEditorWithMenuProps } from "./PageEditorWithMenu";

vi.mock("../../shell/invoke", () => ({
  invoke: vi.fn(async (command: string) => {
    throw new Error(`${command} is not available`);
  }),
}));

const t = (text: string) => ({ type: "text", text });
const page = { id: "p1", content: { type: "doc", content: [{ type: "title", content: [t("Plan")] }, { type: "paragraph", content: [t("Body")] }] } };

afterEach(cleanup);

async function mount(props: Partial<PageEditorWithMenuProps> = {}) {
  const view = render(<PageEditorWithMenu page={page} {...props} />);
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  const dom = view.container.querySelector(".tiptap-content") as HTMLElement & { editor: Editor };
  return { view, editor: dom.editor };
}

/** Opens the menu on the page area around the text. */
async function openAroundText(view: ReturnType<typeof render>) {
  const outer = view.container.querySelector(".page-editor")!;
  await act(async () => {
    fireEvent.contextMenu(outer, { clientX: 40, clientY: 50 });
  });
}

const items = () =>
  Array.from(document.querySelectorAll(".context-menu--grouped .context-menu-item")).map(
    (item) => `${item.querySelector(".context-menu-item-label")!.textContent}${(item as HTMLButtonElement).disabled ? " (off)" : ""}`,
  );

describe("the context menu of a page editor", () => {
  test("read-only: only the clipboard items, Cut and Paste disabled", async () => {
    const { view } = await mount({ readOnly: true });
    await openAroundText(view);
    expect(items()).toEqual(["Cut (off)", "Copy (off)", "Paste (off)"]);
  });

  test("a press on the overlay closes the menu", async () => {
    const { view } = await mount();
    await openAroundText(view);
    expect(document.querySelector(".context-menu")).not.toBeNull();
    await act(async () => {
      fireEvent.mouseDown(document.querySelector(".context-menu-overlay")!);
    });
    expect(document.querySelector(".context-menu")).toBeNull();
  });

  test.each([
    ["with a host handler", true],
    ["in an editor window", false],
  ])("choosing a page width %s calls the host and closes the menu", async (_name, withHandler) => {
    const onSetPageWidth = vi.fn();
    const { view } = await mount({ pageWidth: "wide", ...(withHandler ? { onSetPageWidth } : {}) });
    await openAroundText(view);
    const trigger = Array.from(document.querySelectorAll(".context-menu-item")).find((b) => b.textContent?.startsWith("Page width"))!;
    await act(async () => {
      fireEvent.mouseEnter(trigger);
    });
    const choices = Array.from(document.querySelectorAll(".context-menu--submenu .context-menu-item"));
    expect(choices.map((c) => c.textContent)).toEqual(["Narrow", "Standard", "Wide", "Full"]);
    expect(choices[2].getAttribute("aria-checked")).toBe("true");
    await act(async () => {
      fireEvent.click(choices[0]);
    });
    if (withHandler) expect(onSetPageWidth).toHaveBeenCalledWith("narrow");
    expect(document.querySelector(".context-menu")).toBeNull();
  });

  test("Paste around the text falls back to the web view's clipboard text and appends it at the end", async () => {
    const readText = vi.fn(async () => "pasted words");
    Object.defineProperty(navigator, "clipboard", { value: { readText }, configurable: true });
    const { view, editor } = await mount();
    await openAroundText(view);
    const paste = Array.from(document.querySelectorAll(".context-menu-item")).find((b) => b.textContent?.startsWith("Paste"))!;
    await act(async () => {
      fireEvent.click(paste);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(readText).toHaveBeenCalled();
    expect(editor.state.doc.lastChild!.textContent).toBe("Bodypasted words");
  });

  test("Paste with only an image on the system clipboard pastes the image as a figure", async () => {
    const readText = vi.fn(async () => "");
    Object.defineProperty(navigator, "clipboard", { value: { readText }, configurable: true });
    vi.mocked(invoke).mockImplementation(async (command: string) => {
      if (command === "import_image_from_clipboard") return "";
      throw new Error(`${command} is not available`);
    });
    window.__VELMOR__ = { label: "main", post: async () => ({ ok: true }), subscribe: () => undefined };
    try {
      const { view, editor } = await mount();
      await openAroundText(view);
      const paste = Array.from(document.querySelectorAll(".context-menu-item")).find((b) => b.textContent?.startsWith("Paste"))!;
      await act(async () => {
        fireEvent.click(paste);
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      await act(async () => {
        const asset = { assetId: "abc", ext: "png", mime: "image/png", width: 4, height: 3 };
        window.dispatchEvent(new CustomEvent("velmor:clipboard-import-complete", { detail: { asset, velmorPayload: null } }));
      });
      const figures: Array<Record<string, unknown>> = [];
      editor.state.doc.forEach((node) => void (node.type.name === "imageFigure" && figures.push(node.attrs)));
      expect(figures).toHaveLength(1);
      expect(figures[0]).toMatchObject({ assetId: "abc", ext: "png", naturalWidth: 4, naturalHeight: 3, importId: null });
      expect(readText).not.toHaveBeenCalled();
    } finally {
      delete window.__VELMOR__;
      vi.mocked(invoke).mockReset();
    }
  });
});

describe("a right-click on a figure's picture", () => {
  const figure = (attrs: Record<string, unknown>) => ({
    id: "f1",
    content: {
      type: "doc",
      content: [
        { type: "title", content: [t("Pictures")] },
        { type: "paragraph", content: [t("Before")] },
        { type: "imageFigure", attrs: { assetId: "abc", ext: "png", mime: "image/png", src: "/vault/.app/assets/blobs/abc.png", ...attrs }, content: [t("A caption")] },
      ],
    },
  });
  const imageItems = ["Crop image…", "Replace image…", "Delete image"];

  test.each([
    ["the picture", {}, "img.image-figure-img", true, imageItems],
    ["a cropped picture", { cropX: 10, cropY: 10, cropW: 50, cropH: 50 }, "img.image-figure-img", true, ["Crop image…", "Replace image…", "Reset crop", "Delete image"]],
    ["an image placeholder", {}, ".image-figure-placeholder", false, imageItems],
  ])("on %s opens the editor's menu with the image's items and selects the figure", async (_name, attrs, target, withHost, expected) => {
    if (withHost) window.__VELMOR__ = { label: "main", post: async () => ({ ok: true }), subscribe: () => undefined };
    try {
      const { view, editor } = await mount({ page: figure(attrs) } as Partial<PageEditorWithMenuProps>);
      // The page settles first (its opening puts the caret at the start a moment later).
      await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
      const element = view.container.querySelector(target)!;
      expect(element).not.toBeNull();
      let prevented = false;
      await act(async () => {
        prevented = !fireEvent.contextMenu(element, { clientX: 60, clientY: 120 });
      });
      // Not prevented, the web view shows its own menu ("Save Image As…") instead.
      expect(prevented).toBe(true);
      const shown = items().map((item) => item.replace(" (off)", ""));
      for (const item of expected) expect(shown).toContain(item);
      if (!expected.includes("Reset crop")) expect(shown).not.toContain("Reset crop");
      expect(shown).not.toContain("Insert image…");
      const { selection } = editor.state;
      expect(selection instanceof NodeSelection && selection.node.type.name).toBe("imageFigure");
      expect(items()).toContain("Copy");
    } finally {
      delete window.__VELMOR__;
    }
  });
});
