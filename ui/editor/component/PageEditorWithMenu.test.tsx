import type { Editor } from "@tiptap/core";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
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
