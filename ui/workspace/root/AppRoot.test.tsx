import type { Editor } from "@tiptap/core";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../editor/testing/editorHarness";
import { listenerCount } from "../../shell/events";
import { stored, summary } from "../testing/storedPages";
import { installFakeBridge, waitUntil, type FakeBridge } from "../testing/fakeBridge";
import { AppRoot } from "./AppRoot";
import { clearOwnWrites, hasOwnWrite } from "../controller/ownWriteCache";
import { importClipboardImageAt } from "../../editor/figures/imageImports";
import { RESTART_UNSAVED_TEXT } from "../updates/updateTexts";

// These drive a real editor with real timers; a busy machine makes them slow, not wrong.
vi.setConfig({ testTimeout: 30000 });


let bridge: FakeBridge;
let files: Map<string, ReturnType<typeof stored>>;
let tags: Map<string, string>;
let readyAt: { pageSaved: number; metadata: number } | null;

function vault(pages: ReturnType<typeof stored>[]) {
  files = new Map(pages.map((p) => [p.id, p]));
  tags = new Map(pages.map((p) => [p.id, `tag-${p.id}-0`]));
  readyAt = null;
  bridge = installFakeBridge({
    init_default_vault: () => ({ vaultRoot: "/vault" }),
    list_pages: () => ({ pages: [...files.values()].map(summary), generation: 1, order: { root: [...files.keys()], folders: {} } }),
    list_folders: () => [],
    list_trashed_pages: () => [],
    list_trashed_folders: () => [],
    has_completed_onboarding: () => true,
    sync_menu_settings: () => null,
    scan_vault_integrity: () => [],
    read_page: ({ id }) => ({ page: files.get(id as string), etag: tags.get(id as string) }),
    write_page: ({ req }) => {
      const { page, expectedEtag } = req as { page: ReturnType<typeof stored>; expectedEtag: string };
      if (expectedEtag !== tags.get(page.id)) throw { code: "Conflict", message: "Page changed on disk", details: { currentEtag: tags.get(page.id) } };
      const tag = `tag-${page.id}-${Number(tags.get(page.id)!.split("-").pop()) + 1}`;
      files.set(page.id, { ...page, updatedAt: "2024-02-01T00:00:00Z" });
      tags.set(page.id, tag);
      return { etag: tag, updatedAt: "2024-02-01T00:00:00Z" };
    },
    create_page: ({ title, folderId }) => {
      const page = { ...stored("copy-1", title as string, ""), folderId: (folderId as string) ?? null };
      files.set(page.id, page);
      tags.set(page.id, "tag-copy-1-0");
      return { page, etag: "tag-copy-1-0" };
    },
  });
  const post = window.__VELMOR__!.post;
  window.__VELMOR__!.post = async (message) => {
    if (message.kind === "ready") readyAt = { pageSaved: listenerCount("page-saved"), metadata: listenerCount("page-metadata-ready") };
    return post(message);
  };
}

beforeEach(() => {
  window.localStorage.clear();
  clearOwnWrites();
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

async function start(pages: ReturnType<typeof stored>[]) {
  vault(pages);
  const view = render(<AppRoot />);
  await waitUntil(() => view.container.querySelectorAll("[data-page-drag-id]").length === pages.length, "the page rows");
  return view;
}

async function open(view: ReturnType<typeof render>, id: string) {
  fireEvent.click(view.container.querySelector(`[data-page-drag-id="${id}"] .page-row-main`)!);
  await waitUntil(() => view.container.querySelector(`.page-editor[data-page="${id}"]`), `the editor of ${id}`);
  await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  return (view.container.querySelector(".tiptap-content") as HTMLElement & { editor: Editor }).editor;
}

/** What `probe` finds, once it finds something. */
async function found<T>(probe: () => T | null | undefined, what: string): Promise<T> {
  let value: T | null | undefined;
  await waitUntil(() => (value = probe()), what);
  return value as T;
}
const button = (view: ReturnType<typeof render>, text: string) =>
  found(() => [...view.baseElement.querySelectorAll("button")].find((b) => b.textContent === text), `the button ${text}`);

const typeInto = (editor: Editor, text: string) => act(() => void editor.chain().focus("end").insertContent(text).run());
const pause = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

describe("workspace controller", () => {
  it("tells the host it is ready only once its listeners are in place", async () => {
    await start([stored("a", "Alpha")]);
    expect(readyAt).toEqual({ pageSaved: 1, metadata: 1 });
  });

  it("opens a page without writing it, then writes a burst of typing once", async () => {
    const view = await start([stored("a", "Alpha"), stored("b", "Beta")]);
    const editor = await open(view, "a");
    await pause(1000);
    expect(bridge.callsOf("write_page")).toHaveLength(0);
    let lastKeyAt = 0;
    for (const ch of " and more") {
      lastKeyAt = performance.now();
      await typeInto(editor, ch);
      await pause(100);
    }
    await waitUntil(() => bridge.callsOf("write_page").length > 0, "the write");
    await pause(1000);
    const writes = bridge.calls.filter((call) => call.command === "write_page");
    expect(writes).toHaveLength(1);
    expect(writes[0].at - lastKeyAt).toBeGreaterThanOrEqual(790);
    expect(JSON.stringify(files.get("a")!.content)).toContain("Body and more");
  });

  it("reloads a page another window saved, unless it was typed in while the read ran", async () => {
    const view = await start([stored("a", "Alpha")]);
    const editor = await open(view, "a");
    files.set("a", stored("a", "Alpha", "From the other window"));
    tags.set("a", "tag-a-9");
    await act(async () => bridge.deliver("page-saved", { pageId: "a", etag: "tag-a-9", sourceWindowLabel: "editor-a" }));
    await waitUntil(() => editor.getText().includes("From the other window"), "the reloaded text");
    expect(bridge.callsOf("write_page")).toHaveLength(0);

    bridge.hold.add("read_page");
    await act(async () => bridge.deliver("page-saved", { pageId: "a", etag: "tag-a-10", sourceWindowLabel: "editor-a" }));
    await typeInto(editor, " typed meanwhile");
    await act(async () => bridge.held[0].resolve({ page: stored("a", "Alpha", "Newer elsewhere"), etag: "tag-a-10" }));
    await pause(20);
    expect(editor.getText()).toContain("typed meanwhile");
    expect(editor.getText()).not.toContain("Newer elsewhere");
  });

  it("takes another window's save made right after its own write, not as its own echo", async () => {
    const view = await start([stored("a", "Alpha")]);
    const editor = await open(view, "a");
    await typeInto(editor, " mine");
    await waitUntil(() => bridge.callsOf("write_page").length === 1, "the own write");
    await waitUntil(() => hasOwnWrite("a"), "the own write recorded");
    // The editor window changes the same page a moment later: a different text under the same id.
    files.set("a", stored("a", "Alpha", "Body mine, then theirs"));
    tags.set("a", "tag-a-7");
    await act(async () => bridge.deliver("page-saved", { pageId: "a", etag: "tag-a-7", sourceWindowLabel: "editor-a" }));
    await waitUntil(() => editor.getText().includes("then theirs"), "the other window's text");
    expect(bridge.callsOf("write_page")).toHaveLength(1);
  });

  it("shows a conflict and reloads the stored page, or keeps the draft as a copy", async () => {
    const view = await start([stored("a", "Plan")]);
    let editor = await open(view, "a");
    tags.set("a", "changed-elsewhere");
    files.set("a", stored("a", "Plan", "Stored text"));
    await typeInto(editor, " draft");
    await waitUntil(() => view.container.querySelector(".modal--save-conflict"), "the conflict dialog");
    expect(view.container.textContent).toContain("Save conflict detected.");
    fireEvent.click([...view.container.querySelectorAll("button")].find((b) => b.textContent === "Reload latest")!);
    await waitUntil(() => !view.container.querySelector(".modal--save-conflict"), "the dialog to close");
    editor = (view.container.querySelector(".tiptap-content") as HTMLElement & { editor: Editor }).editor;
    expect(editor.getText()).toContain("Stored text");
    expect(editor.getText()).not.toContain("draft");

    tags.set("a", "changed-again");
    await typeInto(editor, " second draft");
    await waitUntil(() => view.container.querySelector(".modal--save-conflict"), "the second conflict");
    fireEvent.click([...view.container.querySelectorAll("button")].find((b) => b.textContent === "Keep draft as copy")!);
    await waitUntil(() => !view.container.querySelector(".modal--save-conflict"), "the dialog to close");
    expect(bridge.callsOf("create_page")).toEqual([{ title: "Plan (conflict copy)" }]);
    const copy = files.get("copy-1")!;
    expect(copy.title).toBe("Plan (conflict copy)");
    expect(JSON.stringify(copy.content)).toContain("second draft");
    expect((copy.content as { content: { type: string; content: { text: string }[] }[] }).content[0]).toMatchObject({
      type: "title",
      content: [{ text: "Plan (conflict copy)" }],
    });
    expect(JSON.stringify(files.get("a")!.content)).not.toContain("second draft");
    await waitUntil(() => view.container.querySelector('.page-editor[data-page="copy-1"]'), "the copy to open");
    await pause(100);
    expect(view.container.querySelector('[data-page-drag-id="copy-1"] .page-title')!.textContent).toBe("Plan (conflict copy)");
  });

  it("opens a page with content it cannot show read-only and never writes it", async () => {
    const chart = { type: "doc", content: [{ type: "title", content: [{ type: "text", text: "T" }] }, { type: "chart", content: [] }] };
    const view = await start([stored("t", "T", "", chart)]);
    const editor = await open(view, "t");
    expect(view.container.querySelector(".page-editor--read-only")).not.toBeNull();
    expect(view.container.querySelector(".editor-banner")!.textContent).toContain("(chart)");
    await typeInto(editor, "x");
    await pause(1000);
    expect(bridge.callsOf("write_page")).toHaveLength(0);
  });

  it("opens the next new page editable after a page with content it cannot show", async () => {
    const chart = { type: "doc", content: [{ type: "title", content: [{ type: "text", text: "T" }] }, { type: "chart", content: [] }] };
    const view = await start([stored("t", "T", "", chart)]);
    await open(view, "t");
    expect(view.container.querySelector(".page-editor--read-only")).not.toBeNull();
    await act(async () => bridge.deliver("menu-new-page", null));
    await waitUntil(() => view.container.querySelector('.page-editor[data-page="copy-1"]'), "the new page");
    await pause(50);
    expect(view.container.querySelector(".page-editor--read-only")).toBeNull();
    expect(view.container.querySelector(".editor-banner")).toBeNull();
  });

  // A page saved before every block had its own identifier: paragraphs of a list sharing one,
  // a nested list with none.
  const duplicated = {
    type: "doc",
    content: [
      { type: "title", attrs: { blockId: "blk_t" }, content: [{ type: "text", text: "Dup" }] },
      {
        type: "bulletList",
        attrs: { blockId: "blk_l" },
        content: [
          {
            type: "listItem",
            content: [
              { type: "paragraph", attrs: { blockId: "blk_same" }, content: [{ type: "text", text: "one" }] },
              { type: "bulletList", attrs: { blockId: null }, content: [{ type: "listItem", content: [{ type: "paragraph", attrs: { blockId: "blk_same" }, content: [{ type: "text", text: "deep" }] }] }] },
            ],
          },
          { type: "listItem", content: [{ type: "paragraph", attrs: { blockId: "blk_same" }, content: [{ type: "text", text: "two" }] }] },
        ],
      },
      { type: "paragraph", attrs: { blockId: "blk_p" }, content: [{ type: "text", text: "end" }] },
    ],
  };
  const carriedIds = (node: { type?: string; attrs?: { blockId?: unknown }; content?: unknown[] }, out: unknown[] = []) => {
    if (node.type !== "doc" && node.type !== "listItem" && node.type !== "text") out.push(node.attrs?.blockId ?? null);
    for (const child of (node.content ?? []) as (typeof node)[]) carriedIds(child, out);
    return out;
  };
  it.each([
    ["typing in it", async (_view: ReturnType<typeof render>, editor: Editor) => typeInto(editor, "!")],
    [
      "renaming it from the sidebar",
      async (view: ReturnType<typeof render>) => {
        fireEvent.contextMenu(view.container.querySelector('[data-page-drag-id="d"] .page-row')!, { clientX: 20, clientY: 20 });
        const rename = () => [...document.querySelectorAll<HTMLElement>("[role=menuitem]")].find((b) => b.textContent === "Rename");
        await waitUntil(rename, "Rename");
        fireEvent.click(rename()!);
        const input = () => view.container.querySelector<HTMLInputElement>('input[aria-label="Rename note"]');
        await waitUntil(input, "the name field");
        fireEvent.change(input()!, { target: { value: "Renamed" } });
        fireEvent.keyDown(input()!, { key: "Enter" });
      },
    ],
  ])("opens a page whose blocks share identifiers without writing it, and %s writes every block with its own", async (_how, save) => {
    const view = await start([stored("d", "Dup", "", duplicated)]);
    const editor = await open(view, "d");
    await pause(1000);
    expect(bridge.callsOf("write_page")).toHaveLength(0);
    await save(view, editor);
    await waitUntil(() => bridge.callsOf("write_page").length > 0, "the write");
    const ids = carriedIds(files.get("d")!.content as never);
    expect(ids).toHaveLength(7);
    for (const id of ids) expect(id).toMatch(/^blk_/);
    expect(new Set(ids).size).toBe(ids.length);
    // The identifiers that were already unique stay as they were.
    expect(ids).toEqual(expect.arrayContaining(["blk_t", "blk_l", "blk_same", "blk_p"]));
    // The page on disk and the one being edited agree, so the next save changes no identifier.
    expect(ids).toEqual(carriedIds(editor.getJSON() as never));
  });

  it("gives a page whose title line is cleared the next free Untitled name", async () => {
    const view = await start([stored("a", "Meeting"), stored("u", "Untitled")]);
    const editor = await open(view, "a");
    await act(() => {
      const { state } = editor;
      const title = state.doc.child(0);
      editor.view.dispatch(state.tr.delete(1, 1 + title.content.size));
    });
    await waitUntil(() => view.container.querySelector('[data-page-drag-id="a"] .page-title')!.textContent === "Untitled (1)", "the automatic title");
    await pause(900);
    expect(files.get("a")!.title).toBe("Untitled (1)");
  });

  it("shows the settings dialog for each way in, and Escape gives the workspace back", async () => {
    const view = await start([stored("a", "Alpha")]);
    bridge.handlers.get_sync_folder = () => ({ path: null, source: "none" });
    const dialog = () => view.container.ownerDocument.querySelector('[role="dialog"][aria-label="Settings"]');
    const escape = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })));
    const ways: Array<[string, () => void]> = [
      ["the brand button", () => fireEvent.click(view.container.querySelector(".sidebar-brand")!)],
      ["the menu's Settings…", () => bridge.deliver("menu-settings", null)],
    ];
    for (const [way, openIt] of ways) {
      await act(async () => openIt());
      // A dialog state with nothing on screen would leave the workspace blocked.
      await waitUntil(dialog, `the settings dialog from ${way}`);
      expect(view.container.querySelector(".app-container")!.classList.contains("settings-modal-open")).toBe(true);
      await escape();
      await waitUntil(() => !dialog(), `the dialog closed after ${way}`);
      // The menu's subscriptions follow the closed dialog once React has run its effects.
      await pause(20);
    }
    await act(async () => bridge.deliver("menu-new-page", null));
    await waitUntil(() => bridge.callsOf("create_page").length === 1, "a new note once the dialog is closed");
  });

  it("reloads a clean open page changed in the sync folder, and flags a dirty one", async () => {
    const ID = "0b6a5f8e-3d2c-4b1a-9e8f-7a6b5c4d3e2f";
    const view = await start([stored(ID, "Alpha")]);
    const editor = await open(view, ID);
    const change = async (body: string) => {
      files.set(ID, stored(ID, "Alpha", body));
      tags.set(ID, `tag-${ID}-${body.length}`);
      await act(async () => bridge.deliver("icloud-sync-update", { eventType: "modified", path: `/c/Documents/velmor_pages/${ID}.json`, mtime: Date.now() }));
    };
    await change("From the other computer");
    await waitUntil(() => editor.getText().includes("From the other computer"), "the clean page reloaded");
    expect(view.container.querySelector(".remote-update-banner")).toBeNull();

    bridge.hold.add("write_page");
    await typeInto(editor, " typed here");
    await change("Changed again elsewhere");
    await waitUntil(() => view.container.querySelector(".remote-update-banner"), "the remote-update banner");
    expect(editor.getText()).toContain("typed here");
    expect(editor.getText()).not.toContain("Changed again elsewhere");
  });

  it("shows the start-up's sync warning in this platform's words until it is dismissed", async () => {
    vault([stored("a", "Alpha")]);
    bridge.handlers.init_default_vault = () => ({ vaultRoot: "/vault", icloudWarning: "iCloud temporarily unavailable — notes saved locally." });
    bridge.handlers.get_icloud_sync_status = () => ({ enabled: true, icloudPath: null, available: false, usingLocalFallback: true });
    const view = render(<AppRoot />);
    await waitUntil(() => view.container.querySelector(".startup-warning-banner"), "the start-up warning");
    expect(view.container.querySelector(".startup-warning-banner")!.textContent).toContain("Sync folder temporarily unavailable — notes saved locally.");
    expect(view.container.querySelector(".sidebar-cloud-status")!.textContent).toContain("Offline");
    fireEvent.click(view.container.querySelector(".startup-warning-banner button")!);
    expect(view.container.querySelector(".startup-warning-banner")).toBeNull();
  });
});

describe("a choice made while the open page's write is under way", () => {
  // The autosave's write is held; the choice and more typing come during it.
  async function duringWrite(view: ReturnType<typeof render>, choose: () => void) {
    const editor = await open(view, "a");
    bridge.hold.add("write_page");
    await typeInto(editor, " first");
    await waitUntil(() => bridge.held.length === 1, "the autosave's write");
    await typeInto(editor, " second");
    await act(async () => choose());
    await pause(50);
    return bridge.held[0];
  }
  const writeAnswer = (args: unknown) => bridge.handlers.write_page(args as Record<string, unknown>);

  it.each([
    ["a click on another row", (view: ReturnType<typeof render>) => fireEvent.click(view.container.querySelector('[data-page-drag-id="b"] .page-row-main')!), "b"],
    ["the menu's New note", () => bridge.deliver("menu-new-page", null), "copy-1"],
  ])("%s waits for the write and its follow-up, then runs", async (_name, choose, opened) => {
    const view = await start([stored("a", "Alpha"), stored("b", "Beta")]);
    const held = await duringWrite(view, () => choose(view));
    expect(view.container.querySelector(`.page-editor[data-page="${opened}"]`)).toBeNull();
    bridge.hold.delete("write_page");
    await act(async () => held.resolve(await writeAnswer(held.args)));
    await waitUntil(() => view.container.querySelector(`.page-editor[data-page="${opened}"]`), `the editor of ${opened}`);
    expect(JSON.stringify(files.get("a")!.content)).toContain("Body first second");
  });

  // Both replace or end the page's stored state: the typing of the write in flight and of its
  // follow-up is written first (the restore then keeps it as a version).
  it.each([
    ["restoring a version", "restore_page_version"],
    ["resetting local data", "reset_local_data"],
  ])("%s waits for the write and its follow-up, then runs", async (_name, command) => {
    const view = await start([stored("a", "Alpha"), stored("b", "Beta")]);
    let storedWhenRun = "";
    bridge.handlers.list_page_versions = () => [{ versionId: "v1", savedAt: "2024-01-01T00:00:00Z", bytes: 10 }];
    bridge.handlers[command] = (args) => {
      storedWhenRun = JSON.stringify(files.get("a")!.content);
      if (command === "reset_local_data") return { deletedPaths: [], failedPaths: [] };
      expect(args.expectedEtag).toBe(tags.get("a"));
      return { etag: tags.get("a"), updatedAt: "2024-02-01T00:00:00Z" };
    };
    const choose = async () => {
      if (command === "reset_local_data") {
        bridge.handlers.get_sync_folder = () => ({ path: null, source: "none" });
        await act(async () => bridge.deliver("menu-settings", null));
        fireEvent.click(await button(view, "Reset local data"));
        fireEvent.click(await button(view, "Reset and restart"));
      } else {
        fireEvent.contextMenu(view.container.querySelector('[data-page-drag-id="a"] .page-row-main')!);
        fireEvent.click(await found(() => [...view.baseElement.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent?.includes("Version history")), "the row menu"));
        fireEvent.click(await button(view, "Restore"));
      }
    };
    const held = await duringWrite(view, () => void choose());
    await pause(200);
    expect(bridge.callsOf(command)).toHaveLength(0);
    bridge.hold.delete("write_page");
    await act(async () => held.resolve(await writeAnswer(held.args)));
    await waitUntil(() => bridge.callsOf(command).length === 1, command);
    expect(storedWhenRun).toContain("Body first second");
    expect(view.baseElement.textContent).not.toContain("Save current changes before restoring a version.");
  });

  it("resetting local data does not go ahead while the page's edits stay unsaved", async () => {
    const view = await start([stored("a", "Alpha")]);
    bridge.handlers.reset_local_data = () => ({ deletedPaths: [], failedPaths: [] });
    bridge.handlers.get_sync_folder = () => ({ path: null, source: "none" });
    const editor = await open(view, "a");
    bridge.handlers.write_page = () => {
      throw { code: "IoError", message: "Failed to write page: disk full", details: null };
    };
    await typeInto(editor, " typed");
    await act(async () => bridge.deliver("menu-settings", null));
    fireEvent.click(await button(view, "Reset local data"));
    fireEvent.click(await button(view, "Reset and restart"));
    await waitUntil(() => view.baseElement.textContent?.includes(RESTART_UNSAVED_TEXT), "the reason shown");
    expect(bridge.callsOf("reset_local_data")).toHaveLength(0);
    expect(editor.getText()).toContain("typed");
  });

  const microtasks = async (n: number) => {
    for (let i = 0; i < n; i++) await new Promise<void>((resolve) => queueMicrotask(resolve));
  };

  it.each([
    // Keys reaching the old page's editor while the next page is read, or after it is open but
    // before the old editor has gone: the first belong to the old page, the second to no other.
    ["while the next page is read", false],
    ["once the next page is open, its editor not yet in", true],
  ])("keys typed in a page %s never reach the page opened", async (_name, afterOpen) => {
    const view = await start([stored("a", "Alpha"), stored("b", "Beta")]);
    const editor = await open(view, "a");
    bridge.hold.add("read_page");
    fireEvent.click(view.container.querySelector('[data-page-drag-id="b"] .page-row-main')!);
    await waitUntil(() => bridge.held.length === 1, "the read of b");
    const held = bridge.held[0];
    bridge.hold.delete("read_page");
    if (afterOpen) {
      // Outside act: the page is open in the controller, the render that swaps the editors waits.
      held.resolve({ page: files.get("b"), etag: tags.get("b") });
      await microtasks(30);
      editor.commands.insertContent(" late");
    } else {
      await typeInto(editor, " late");
      await act(async () => held.resolve({ page: files.get("b"), etag: tags.get("b") }));
    }
    await waitUntil(() => view.container.querySelector('.page-editor[data-page="b"]'), "the editor of b");
    await pause(1000);
    expect(files.get("b")!.title).toBe("Beta");
    expect(JSON.stringify(files.get("b")!.content)).not.toContain("late");
    const written = bridge.callsOf("write_page").map((args) => (args.req as { page: { id: string; title: string } }).page);
    expect(written.filter((page) => page.id === "b")).toEqual([]);
    if (!afterOpen) expect(JSON.stringify(files.get("a")!.content)).toContain("Body late");
  });

  it("a duplicate is made from every key typed before it, and keys typed while it is made stay in their page", async () => {
    const view = await start([stored("a", "Alpha"), stored("b", "Beta")]);
    const editor = await open(view, "a");
    await typeInto(editor, " before");
    fireEvent.contextMenu(view.container.querySelector('[data-page-drag-id="a"] .page-row')!, { clientX: 20, clientY: 20 });
    const duplicate = () => [...document.querySelectorAll<HTMLElement>("[role=menuitem]")].find((b) => b.textContent === "Duplicate");
    await waitUntil(duplicate, "Duplicate");
    bridge.hold.add("create_page");
    fireEvent.click(duplicate()!);
    await waitUntil(() => bridge.held.length === 1, "the copy's creation");
    bridge.hold.delete("create_page");
    await typeInto(editor, " during");
    const held = bridge.held[0];
    await act(async () => held.resolve(await bridge.handlers.create_page(held.args)));
    await waitUntil(() => view.container.querySelector('.page-editor[data-page="copy-1"]'), "the copy open");
    await pause(50);
    expect(JSON.stringify(files.get("copy-1")!.content)).toContain("Body before");
    expect(JSON.stringify(files.get("copy-1")!.content)).not.toContain("during");
    expect(JSON.stringify(files.get("a")!.content)).toContain("Body before during");
  });

  it("a new note stops, with the save's error shown, when the page stays unsaved", async () => {
    const view = await start([stored("a", "Alpha")]);
    const held = await duringWrite(view, () => bridge.deliver("menu-new-page", null));
    bridge.hold.delete("write_page");
    const diskFull = { code: "IoError", message: "Failed to write page: disk full", details: null };
    bridge.handlers.write_page = () => {
      throw diskFull;
    };
    await act(async () => held.reject(diskFull));
    await waitUntil(() => view.container.textContent?.includes("Failed to write page: disk full"), "the save's error");
    await pause(50);
    expect(bridge.callsOf("create_page")).toHaveLength(0);
    expect(view.container.querySelector('.page-editor[data-page="a"]')).not.toBeNull();
  });
});

describe("leaving a page while a pasted image is being stored", () => {
  const figuresOf = (id: string) =>
    (files.get(id)!.content as { content: Array<{ type: string; attrs?: Record<string, unknown> }> }).content
      .filter((node) => node.type === "imageFigure")
      .map((node) => [node.attrs!.assetId, node.attrs!.importId ?? null]);

  async function pasteThenLeave(view: ReturnType<typeof render>) {
    const editor = await open(view, "a");
    bridge.handlers.import_image_from_clipboard = () => "";
    await act(async () => void (await importClipboardImageAt(editor, editor.state.doc.content.size)));
    const importId = (bridge.callsOf("import_image_from_clipboard")[0] as { importId: string }).importId;
    fireEvent.click(view.container.querySelector('[data-page-drag-id="b"] .page-row-main')!);
    await pause(300);
    return importId;
  }

  it("another row waits for the image, then the page left is saved with the finished figure", async () => {
    const view = await start([stored("a", "Alpha"), stored("b", "Beta")]);
    const importId = await pasteThenLeave(view);
    // "Loading image…" stays on the page being left.
    expect(view.container.querySelector('.page-editor[data-page="b"]')).toBeNull();
    expect(view.container.querySelector('.page-editor[data-page="a"] .image-figure-placeholder-label')?.textContent).toBe("Loading image…");
    const asset = { assetId: "pasted-1", ext: "png", mime: "image/png", width: 4000, height: 3000 };
    await act(async () => bridge.deliver("velmor:clipboard-import-complete", { asset, velmorPayload: null, importId }));
    await waitUntil(() => view.container.querySelector('.page-editor[data-page="b"]'), "page b");
    expect(figuresOf("a")).toEqual([["pasted-1", null]]);
  });

  it("an image that outlasts the wait: the page is left without it and the user is told", async () => {
    const view = await start([stored("a", "Alpha"), stored("b", "Beta")]);
    await pasteThenLeave(view);
    await waitUntil(() => view.container.querySelector('.page-editor[data-page="b"]'), "page b", 6000);
    // Told on the page opened next, and still shown once it has settled there.
    const shown = () => view.container.querySelector(".save-indicator.error.is-visible")?.textContent;
    await waitUntil(() => shown() === "Error: Failed to paste image from clipboard.", "the message");
    await pause(500);
    expect(shown()).toBe("Error: Failed to paste image from clipboard.");
    expect(figuresOf("a")).toEqual([]);
  });
});
