import type { Editor } from "@tiptap/core";
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../editor/testing/editorHarness";
import { EditorWindow } from "./EditorWindow";
import { installFakeBridge, waitUntil, type FakeBridge } from "../testing/fakeBridge";

// These drive a real editor with real timers; a busy machine makes them slow, not wrong.
vi.setConfig({ testTimeout: 30000 });

const storedPage = (content: unknown) => ({
  schemaVersion: 1,
  id: "p1",
  title: "Plan",
  folderId: null,
  createdAt: "2024-01-01T00:00:00Z",
  updatedAt: "2024-01-01T00:00:00Z",
  content,
});
const plainDoc = {
  type: "doc",
  content: [
    { type: "title", content: [{ type: "text", text: "Plan" }] },
    { type: "paragraph", content: [{ type: "text", text: "Body" }] },
  ],
};

let bridge: FakeBridge;
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

async function openWindow(content: unknown = plainDoc) {
  bridge = installFakeBridge({ read_page: () => ({ page: storedPage(content), etag: "e0" }) }, "editor-p1");
  bridge.hold.add("write_page");
  const view = render(<EditorWindow pageId="p1" />);
  await waitUntil(() => view.container.querySelector(".tiptap-content"), "the editor");
  await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  const editor = (view.container.querySelector(".tiptap-content") as HTMLElement & { editor: Editor }).editor;
  const type = (text: string) => act(() => void editor.chain().focus("end").insertContent(text).run());
  return { view, editor, type };
}

const sentText = (call: { args: Record<string, unknown> }) =>
  JSON.stringify((call.args.req as { page: { content: unknown } }).page.content);

describe("editor window saving", () => {
  it("opening a page writes nothing", async () => {
    await openWindow();
    await act(() => new Promise((resolve) => setTimeout(resolve, 1000)));
    expect(bridge.callsOf("write_page")).toHaveLength(0);
  });

  it("keeps an edit made while a write is under way and writes it next", async () => {
    const { type } = await openWindow();
    await type(" one");
    await waitUntil(() => bridge.held.length === 1, "the first write");
    await type(" two");
    await act(async () => bridge.held[0].resolve({ etag: "e1", updatedAt: "2024-01-02T00:00:00Z" }));
    await waitUntil(() => bridge.held.length === 2, "the follow-up write");
    expect(sentText(bridge.held[0])).toContain("Body one");
    expect(sentText(bridge.held[1])).toContain("Body one two");
    expect((bridge.held[1].args.req as { expectedEtag: string }).expectedEtag).toBe("e1");
  });

  it("opens a page with content it cannot show read-only, says why, and never writes it", async () => {
    const { view, type } = await openWindow({
      type: "doc",
      content: [plainDoc.content[0], { type: "chart", content: [] }, plainDoc.content[1]],
    });
    expect(view.container.querySelector(".page-editor--read-only")).not.toBeNull();
    expect(view.container.textContent).toContain("cannot show (chart)");
    expect(view.container.textContent).toContain("Body");
    await type("x");
    await act(() => new Promise((resolve) => setTimeout(resolve, 1000)));
    expect(bridge.callsOf("write_page")).toHaveLength(0);
  });
});

describe("editor window images", () => {
  it("takes the native image events, fills its own paste by import id and shows image errors", async () => {
    const { view, editor } = await openWindow();
    const relayed: string[] = [];
    const names = ["velmor:preview-ready", "velmor:preview-failed", "velmor:clipboard-import-complete", "velmor:clipboard-import-failed"];
    const note = (event: Event) => relayed.push(event.type);
    names.forEach((name) => window.addEventListener(name, note));
    try {
      bridge.handlers.import_image_from_clipboard = () => "";
      await act(async () => void (await editor.commands.focus("end")));
      const handle = (view.container.querySelector(".editor-window") as HTMLElement & { pageEditorHandle: { current: { pasteImageFromClipboard(): Promise<boolean> } } }).pageEditorHandle.current;
      await act(async () => void (await handle.pasteImageFromClipboard()));
      const [call] = bridge.callsOf("import_image_from_clipboard");
      const importId = call.importId as string;
      expect(typeof importId).toBe("string");
      await act(async () => {
        bridge.deliver("velmor:preview-generated", "a1");
        bridge.deliver("velmor:preview-failed", "a2");
        bridge.deliver("velmor:clipboard-import-complete", { asset: { assetId: "mine", ext: "png", mime: "image/png", width: 4, height: 3 }, velmorPayload: null, importId });
      });
      expect(relayed).toEqual(["velmor:preview-ready", "velmor:preview-failed", "velmor:clipboard-import-complete"]);
      const figures: unknown[] = [];
      editor.state.doc.forEach((node) => void (node.type.name === "imageFigure" && figures.push([node.attrs.assetId, node.attrs.importId])));
      expect(figures).toEqual([["mine", null]]);

      await act(async () => void window.dispatchEvent(new CustomEvent("velmor:image-action-error", { detail: { message: "Failed to paste image from clipboard." } })));
      expect(view.container.querySelector(".editor-window [role=alert]")?.textContent).toBe("Failed to paste image from clipboard.");
    } finally {
      names.forEach((name) => window.removeEventListener(name, note));
    }
  });
});
