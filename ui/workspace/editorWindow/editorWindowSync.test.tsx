import { act, cleanup, renderHook } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellMessage, ShellReply } from "../../shell/bridge";
import { installTestBridge, shellCalls, type TestBridge } from "../../shell/testBridge";
import type { PageFile } from "../pageRecords";
import { openPageInNewWindow } from "./openPageInNewWindow";
import { sanitizePageForWrite } from "../controller/sanitizePage";
import { DISCARD_QUESTION, useEditorWindowSync } from "./useEditorWindowSync";
import { editorWindowLabel, editorWindowUrl } from "./windowLabel";

const PAGE: PageFile = {
  schemaVersion: 1,
  id: "p1",
  title: "Groceries",
  folderId: null,
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  content: { type: "doc", content: [] },
};

let bridge: TestBridge | undefined;
afterEach(() => {
  cleanup();
  bridge?.remove();
  bridge = undefined;
  vi.useRealTimers();
});

describe("editor window labels and opening", () => {
  it("keeps the allowed characters of the id, cut to 80, and carries the whole id in the address", () => {
    expect(editorWindowLabel("6f1f4b1e-8a43-4d5e-9a51-3c2a7e0b9d10")).toBe("editor-6f1f4b1e-8a43-4d5e-9a51-3c2a7e0b9d10");
    expect(editorWindowLabel("a b/c?d_e.f")).toBe("editor-abcd_e.f");
    expect(editorWindowLabel("x".repeat(100))).toHaveLength(80);
    expect(editorWindowUrl("a b/c")).toBe("index.html?mode=editor&pageId=a%20b%2Fc");
  });

  it("focuses an open window and otherwise creates one", async () => {
    let open = [{ label: "main" }];
    bridge = installTestBridge((m) => ({ ok: true, value: m.kind === "shell" && m.op === "window.list" ? open : null }));
    await openPageInNewWindow("p1");
    await Promise.resolve();
    expect(shellCalls(bridge).map(([op]) => op)).toEqual(["window.list", "webview.create_window"]);
    expect(shellCalls(bridge)[1][1]).toMatchObject({
      label: "editor-p1",
      url: "index.html?mode=editor&pageId=p1",
      options: { title: "Velmor", width: 720, height: 600, minWidth: 480, minHeight: 400, center: true, hiddenTitle: true },
    });
    open = [{ label: "main" }, { label: "editor-p1" }];
    bridge.sent.length = 0;
    await openPageInNewWindow("p1");
    expect(shellCalls(bridge)).toEqual([
      ["window.list", {}],
      ["window.set_focus", { label: "editor-p1" }],
    ]);
  });

  it("never stores image sources", () => {
    const page = {
      ...PAGE,
      content: { type: "doc", content: [{ type: "imageFigure", attrs: { assetId: "a", src: "asset://x" } }] },
    };
    expect(sanitizePageForWrite(page).content).toEqual({ type: "doc", content: [{ type: "imageFigure", attrs: { assetId: "a" } }] });
    expect((page.content.content[0].attrs as { src?: string }).src).toBe("asset://x");
  });

  it("never stores a figure still waiting for its image", () => {
    const figure = (attrs: Record<string, unknown>) => ({ type: "imageFigure", attrs, content: [{ type: "figcaption" }] });
    const cases: Array<{ importId: unknown; kept: boolean }> = [
      { importId: "7d3f0c1e-0d2a-4c1b-9f1e-2b6a5e3c4d10", kept: false },
      { importId: null, kept: true },
      { importId: "", kept: true },
    ];
    for (const { importId, kept } of cases) {
      const waiting = figure({ assetId: "", ext: "", importId });
      const inQuote = { type: "blockquote", content: [figure({ assetId: "", ext: "", importId }), { type: "paragraph" }] };
      const page = { ...PAGE, content: { type: "doc", content: [{ type: "paragraph" }, waiting, figure({ assetId: "b", ext: "png" }), inQuote] } };
      const sent = sanitizePageForWrite(page).content as { content: Array<{ type: string; content?: unknown[] }> };
      expect(sent.content.map((n) => n.type)).toEqual(kept ? ["paragraph", "imageFigure", "imageFigure", "blockquote"] : ["paragraph", "imageFigure", "blockquote"]);
      expect(sent.content[sent.content.length - 1].content).toHaveLength(kept ? 2 : 1);
      expect(page.content.content).toHaveLength(4);
    }
  });
});

type Write = (m: Extract<ShellMessage, { kind: "invoke" }>) => ShellReply | Promise<ShellReply>;

function harness(write: Write, opts: { dialogAnswer?: boolean; heldReads?: Array<() => void> } = {}) {
  let n = 0;
  bridge = installTestBridge(async (m) => {
    if (m.kind === "invoke" && m.command === "write_page") return write(m);
    if (m.kind === "invoke" && m.command === "read_page") {
      const answer: ShellReply = { ok: true, value: { page: { ...PAGE, title: "From disk" }, etag: "disk" } };
      const held = opts.heldReads;
      return held ? new Promise<ShellReply>((resolve) => held.push(() => resolve(answer))) : answer;
    }
    if (m.kind === "shell" && m.op === "dialog.ask") return { ok: true, value: opts.dialogAnswer ?? false };
    return { ok: true, value: null };
  }, "editor-p1");
  const replaced: unknown[] = [];
  const editorRef = { current: { replaceDocumentContent: (doc: unknown) => void replaced.push(doc), settleImageImports: () => Promise.resolve(true) } as never };
  const hook = renderHook(() => {
    const [page, setPage] = useState<PageFile | null>(PAGE);
    const [etag, setEtag] = useState<string | null>("e0");
    const [isDirty, setIsDirty] = useState(false);
    const sync = useEditorWindowSync({ pageId: "p1", page, setPage, etag, setEtag, isDirty, setIsDirty, editorRef });
    const edit = (text: string) => {
      const edited = { ...page!, content: { type: "doc", text } };
      setPage(edited);
      setIsDirty(true);
      sync.noteEdit(edited);
    };
    return { sync, page, etag, isDirty, edit };
  });
  const writes = () => bridge!.sent.filter((m) => m.kind === "invoke" && m.command === "write_page");
  const ops = (op: string) => shellCalls(bridge!).filter(([o]) => o === op);
  const emitted = (event: string) => bridge!.sent.filter((m) => m.kind === "emit" && m.event === event);
  const nextEtag = () => `e${++n}`;
  return { hook, writes, ops, emitted, replaced, nextEtag };
}

const ok = (etag: string): ShellReply => ({ ok: true, value: { etag, updatedAt: "2026-02-02T00:00:00Z" } });

describe("editor window saving", () => {
  beforeEach(() => vi.useFakeTimers());
  const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("writes 800 ms after the first edit of a burst and tells the other windows", async () => {
    const h = harness(() => ok(h.nextEtag()));
    await tick(0);
    act(() => h.hook.result.current.edit("a"));
    await tick(500);
    act(() => h.hook.result.current.edit("ab"));
    await tick(300);
    expect(h.writes()).toHaveLength(1);
    expect(h.writes()[0]).toMatchObject({ args: { req: { expectedEtag: "e0", page: { content: { text: "ab" } } } } });
    expect(h.hook.result.current.isDirty).toBe(false);
    expect(h.hook.result.current.etag).toBe("e1");
    expect(h.hook.result.current.page?.updatedAt).toBe("2026-02-02T00:00:00Z");
    expect(h.emitted("page-saved")[0]).toMatchObject({ payload: { pageId: "p1", etag: "e1", sourceWindowLabel: "editor-p1" } });
  });

  it("saves an edit made during a write shortly after, and a failed write leaves the page dirty", async () => {
    let release!: (r: ShellReply) => void;
    let fail = false;
    const h = harness(() => (fail ? { ok: false, error: { code: "Conflict", message: "x", details: null } } : new Promise((r) => (release = r))));
    await tick(0);
    act(() => h.hook.result.current.edit("a"));
    await tick(800);
    act(() => h.hook.result.current.edit("ab"));
    await act(async () => release(ok("e1")));
    expect(h.hook.result.current.isDirty).toBe(true);
    await tick(800);
    await act(async () => release(ok("e2")));
    expect(h.writes()).toHaveLength(2);
    expect(h.writes()[1]).toMatchObject({ args: { req: { expectedEtag: "e1", page: { content: { text: "ab" } } } } });
    expect(h.hook.result.current.isDirty).toBe(false);

    fail = true;
    act(() => h.hook.result.current.edit("abc"));
    await tick(800);
    expect(h.hook.result.current.isDirty).toBe(true);
    await tick(5000);
    expect(h.writes()).toHaveLength(3);
  });
});

describe("editor window and the other windows", () => {
  const settle = () => act(async () => await new Promise((r) => setTimeout(r, 0)));

  it("reloads a clean page, shows the banner over a dirty one, and ignores its own saves", async () => {
    const h = harness(() => ok("e1"));
    await settle();
    act(() => bridge!.deliver("page-saved", { pageId: "p1", etag: "x", sourceWindowLabel: "editor-p1" }));
    act(() => bridge!.deliver("page-saved", { pageId: "other", etag: "x", sourceWindowLabel: "main" }));
    await settle();
    expect(h.replaced).toEqual([]);
    act(() => bridge!.deliver("page-saved", { pageId: "p1", etag: "x", sourceWindowLabel: "main" }));
    await settle();
    expect(h.hook.result.current.page?.title).toBe("From disk");
    expect(h.hook.result.current.etag).toBe("disk");
    expect(h.replaced).toHaveLength(1);

    act(() => h.hook.result.current.edit("mine"));
    act(() => bridge!.deliver("page-saved", { pageId: "p1", etag: "y", sourceWindowLabel: "main" }));
    await settle();
    expect(h.hook.result.current.sync.remoteUpdateAvailable).toBe(true);
    expect(h.replaced).toHaveLength(1);
    await act(() => h.hook.result.current.sync.reloadFromDisk());
    expect(h.hook.result.current.sync.remoteUpdateAvailable).toBe(false);
    expect(h.hook.result.current.isDirty).toBe(false);
  });

  it.each([
    ["its dirty flag drawn", (h: ReturnType<typeof harness>) => h.hook.result.current.edit("typed meanwhile")],
    ["before its dirty flag is drawn", (h: ReturnType<typeof harness>) => h.hook.result.current.sync.noteEdit(PAGE)],
  ])("keeps an edit made while another window's save is read in (%s)", async (_, edit) => {
    const heldReads: Array<() => void> = [];
    const h = harness(() => ok("e1"), { heldReads });
    await settle();
    act(() => bridge!.deliver("page-saved", { pageId: "p1", etag: "x", sourceWindowLabel: "main" }));
    await settle();
    expect(heldReads).toHaveLength(1);
    act(() => edit(h));
    heldReads.splice(0).forEach((answer) => answer());
    await settle();
    expect(h.replaced).toEqual([]);
    expect(h.hook.result.current.page?.title).toBe("Groceries");
    expect(h.hook.result.current.etag).toBe("e0");
    expect(h.hook.result.current.sync.remoteUpdateAvailable).toBe(true);
  });

  it("turns read-only when the page is trashed, stops saving, and closes at once", async () => {
    vi.useFakeTimers();
    const h = harness(() => ok("e1"));
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => h.hook.result.current.edit("a"));
    act(() => bridge!.deliver("page-trashed", { pageId: "p1" }));
    expect(h.hook.result.current.sync.isTrashed).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(h.writes()).toHaveLength(0);
    act(() => bridge!.deliver("velmor:close-requested"));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(h.ops("window.destroy")).toHaveLength(1);
  });
});

describe("closing an editor window", () => {
  const settle = () => act(async () => await new Promise((r) => setTimeout(r, 10)));

  it("listens for close requests and lets a clean window go", async () => {
    const h = harness(() => ok("e1"));
    await settle();
    expect(h.ops("event.listen")).toContainEqual(["event.listen", { event: "velmor:close-requested" }]);
    act(() => bridge!.deliver("velmor:close-requested"));
    await settle();
    expect(h.ops("window.destroy")).toHaveLength(1);
  });

  it("saves a dirty window first, then asks to close again", async () => {
    const h = harness(() => ok("e1"));
    await settle();
    act(() => h.hook.result.current.edit("a"));
    act(() => bridge!.deliver("velmor:close-requested"));
    await settle();
    expect(h.writes()).toHaveLength(1);
    expect(h.ops("window.close")).toHaveLength(1);
    expect(h.ops("window.destroy")).toHaveLength(0);
  });

  // The window's state is drawn after the edit; a close or a quit may be handled before that.
  it.each([
    ["a close", "velmor:close-requested", "window.close"],
    ["a quit", "velmor:quit-requested", "process.quit_ready"],
  ])("saves an edit not yet drawn when %s comes first", async (_, event, then) => {
    const h = harness(() => ok("e1"));
    await settle();
    act(() => {
      h.hook.result.current.sync.noteEdit({ ...PAGE, content: { type: "doc", text: "typed just now" } });
      bridge!.deliver(event, {});
    });
    await settle();
    expect(h.writes()).toHaveLength(1);
    expect(h.writes()[0]).toMatchObject({ args: { req: { page: { content: { text: "typed just now" } } } } });
    expect(h.ops(then)).toHaveLength(1);
    expect(h.ops("window.destroy")).toHaveLength(0);
  });

  it("asks whether to close without saving when the save fails, and keeps the window on no", async () => {
    for (const answer of [false, true]) {
      const h = harness(() => ({ ok: false, error: { code: "NotFound", message: "Note not found", details: null } }), {
        dialogAnswer: answer,
      });
      await settle();
      act(() => h.hook.result.current.edit("a"));
      act(() => bridge!.deliver("velmor:close-requested"));
      await settle();
      expect(h.ops("dialog.ask")).toHaveLength(1);
      expect(h.ops("dialog.ask")[0][1]).toMatchObject({ message: DISCARD_QUESTION });
      expect(h.ops("window.destroy")).toHaveLength(answer ? 1 : 0);
      expect(h.ops("window.close")).toHaveLength(0);
      cleanup();
      bridge!.remove();
    }
  });
});

describe("quitting with an editor window open", () => {
  const settle = () => act(async () => await new Promise((r) => setTimeout(r, 10)));

  it("writes the pending change at once, then tells the host the window is ready", async () => {
    const h = harness(() => ok("e1"));
    await settle();
    expect(h.ops("event.listen")).toContainEqual(["event.listen", { event: "velmor:quit-requested" }]);
    act(() => h.hook.result.current.edit("typed just now"));
    expect(h.writes()).toHaveLength(0);
    act(() => bridge!.deliver("velmor:quit-requested", {}));
    await settle();
    expect(h.writes()).toHaveLength(1);
    expect(h.ops("process.quit_ready")).toHaveLength(1);
  });

  it("tells the host at once when nothing is pending", async () => {
    const h = harness(() => ok("e1"));
    await settle();
    act(() => bridge!.deliver("velmor:quit-requested", {}));
    await settle();
    expect(h.writes()).toHaveLength(0);
    expect(h.ops("process.quit_ready")).toHaveLength(1);
  });
});
