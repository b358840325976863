import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearOwnWrites, consumeOwnWriteMatch, hasOwnWrite, isOlderThanOwnWrite, recordOwnWrite } from "./ownWriteCache";
import { createSaveCore, type SaveCoreHost, type WriteOutcome } from "./saveCore";
import { sanitizePageForWrite } from "./sanitizePage";
import type { PageFile, WritePageResponse } from "./types";

const page = (id: string, text: string): PageFile => ({
  schemaVersion: 1,
  id,
  title: text,
  folderId: null,
  createdAt: "2024-01-01T00:00:00Z",
  updatedAt: "2024-01-01T00:00:00Z",
  content: { type: "doc", content: [{ type: "title", content: [{ type: "text", text }] }] },
});

/** A host like a window's: an open page, a dirty flag, a write that answers when told. */
function fakeWindow() {
  const state = { page: page("a", "one") as PageFile | null, dirty: false, etag: "e0" as string | null, writable: true };
  const writes: { page: PageFile; etag: string | null; resolve: (a: WritePageResponse) => void; reject: (e: unknown) => void }[] = [];
  const successes: WriteOutcome[] = [];
  const failures: string[] = [];
  const host: SaveCoreHost = {
    snapshot: () => ({ ...state }),
    write: (p, etag) => new Promise((resolve, reject) => writes.push({ page: p, etag, resolve, reject })),
    onWriteSuccess(outcome) {
      successes.push(outcome);
      state.etag = outcome.answer.etag;
      if (!outcome.changedDuringWrite) state.dirty = false;
    },
    onWriteFailure: (error) => failures.push(error.code),
  };
  const core = createSaveCore(host);
  const edit = (text: string) => {
    state.page = { ...state.page!, title: text };
    state.dirty = true;
    core.scheduleAutosave();
  };
  return { state, writes, successes, failures, core, edit };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  clearOwnWrites();
});
afterEach(() => vi.useRealTimers());

describe("save loop", () => {
  it("writes a burst of changes once, 800 ms after the last", async () => {
    const w = fakeWindow();
    for (let i = 0; i < 20; i++) {
      w.edit(`t${i}`);
      await vi.advanceTimersByTimeAsync(250);
    }
    expect(w.writes).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(549);
    expect(w.writes).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(w.writes).toHaveLength(1);
    expect(w.writes[0].page.title).toBe("t19");
    expect(w.writes[0].etag).toBe("e0");
  });

  it("keeps an edit made during a write and writes it in a follow-up", async () => {
    const w = fakeWindow();
    w.edit("first");
    await vi.advanceTimersByTimeAsync(800);
    expect(w.writes).toHaveLength(1);
    w.edit("second");
    await vi.advanceTimersByTimeAsync(5000);
    expect(w.writes).toHaveLength(1);
    w.writes[0].resolve({ etag: "e1", updatedAt: "2024-01-02T00:00:00Z" });
    await flush();
    expect(w.state.dirty).toBe(true);
    await vi.advanceTimersByTimeAsync(799);
    expect(w.writes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(w.writes).toHaveLength(2);
    expect(w.writes[1].page.title).toBe("second");
    expect(w.writes[1].etag).toBe("e1");
    w.writes[1].resolve({ etag: "e2", updatedAt: "2024-01-03T00:00:00Z" });
    await flush();
    expect(w.state.dirty).toBe(false);
  });

  it("turns a save request during a write into one follow-up, after a failure too", async () => {
    const w = fakeWindow();
    w.edit("x");
    const first = w.core.saveNow(true);
    await w.core.saveNow(true);
    await w.core.saveNow(true);
    expect(w.writes).toHaveLength(1);
    w.writes[0].reject({ code: "IoError", message: "disk full" });
    await first;
    expect(w.failures).toEqual(["IoError"]);
    expect(w.state.dirty).toBe(true);
    await vi.advanceTimersByTimeAsync(800);
    expect(w.writes).toHaveLength(2);
  });

  it.each([
    ["clean", { dirty: false }],
    ["not writable", { dirty: true, writable: false }],
    ["closed", { dirty: true, page: null }],
  ])("writes nothing for a page that is %s", async (_name, patch) => {
    const w = fakeWindow();
    Object.assign(w.state, patch);
    await w.core.saveNow(true);
    w.core.scheduleAutosave();
    await vi.advanceTimersByTimeAsync(2000);
    expect(w.writes).toHaveLength(0);
  });

  it("does not report a write whose page was replaced meanwhile", async () => {
    const w = fakeWindow();
    w.edit("x");
    const saving = w.core.saveNow(true);
    w.state.page = page("b", "other");
    w.writes[0].resolve({ etag: "e1", updatedAt: "2024-01-02T00:00:00Z" });
    await saving;
    expect(w.successes).toHaveLength(0);
    expect(hasOwnWrite("a")).toBe(true);
  });

  it("sends the page without image sources and records the write as its own", async () => {
    const w = fakeWindow();
    w.state.page = {
      ...page("a", "img"),
      content: { type: "doc", content: [{ type: "imageFigure", attrs: { assetId: "x", src: "asset://y" } }] },
    };
    w.state.dirty = true;
    const saving = w.core.saveNow(true);
    const sent = w.writes[0].page;
    expect((sent.content as { content: { attrs: object }[] }).content[0].attrs).toEqual({ assetId: "x" });
    expect((w.state.page.content as { content: { attrs: object }[] }).content[0].attrs).toEqual({ assetId: "x", src: "asset://y" });
    w.writes[0].resolve({ etag: "e1", updatedAt: "2024-05-05T00:00:00Z" });
    await saving;
    const written = JSON.stringify({ ...sent, updatedAt: "2024-05-05T00:00:00Z" });
    expect(consumeOwnWriteMatch("a", written)).toBe(true);
    expect(consumeOwnWriteMatch("a", written)).toBe(false);
  });
});

describe("flush", () => {
  it("writes a pending change at once, without the timer", async () => {
    const w = fakeWindow();
    w.edit("typed");
    const flushed = w.core.flush();
    await flush();
    expect(w.writes).toHaveLength(1);
    expect(w.writes[0].page.title).toBe("typed");
    w.writes[0].resolve({ etag: "e1", updatedAt: "2024-01-02T00:00:00Z" });
    expect(await flushed).toBe(true);
    expect(w.state.dirty).toBe(false);
    await vi.advanceTimersByTimeAsync(2000);
    expect(w.writes).toHaveLength(1);
  });

  it("waits for the write in flight, then writes the change made during it", async () => {
    const w = fakeWindow();
    w.edit("first");
    await vi.advanceTimersByTimeAsync(800);
    expect(w.writes).toHaveLength(1);
    w.edit("second");
    let done = false;
    const flushed = w.core.flush().then((ok) => ((done = true), ok));
    await flush();
    expect(w.writes).toHaveLength(1);
    w.writes[0].resolve({ etag: "e1", updatedAt: "2024-01-02T00:00:00Z" });
    await flush();
    expect(w.writes).toHaveLength(2);
    expect(w.writes[1].page.title).toBe("second");
    expect(w.writes[1].etag).toBe("e1");
    expect(done).toBe(false);
    w.writes[1].resolve({ etag: "e2", updatedAt: "2024-01-03T00:00:00Z" });
    expect(await flushed).toBe(true);
    expect(w.state.dirty).toBe(false);
  });

  it("answers true with nothing to write and false when the write fails", async () => {
    const w = fakeWindow();
    expect(await w.core.flush()).toBe(true);
    expect(w.writes).toHaveLength(0);
    w.edit("x");
    const flushed = w.core.flush();
    await flush();
    w.writes[0].reject({ code: "Conflict", message: "changed" });
    expect(await flushed).toBe(false);
    expect(w.state.dirty).toBe(true);
  });
});

describe("flush before leaving a page", () => {
  it("waits for what the page is still receiving, then writes it, a page clean until then too", async () => {
    const w = fakeWindow();
    let arrive: () => void = () => undefined;
    const arriving = new Promise<void>((resolve) => (arrive = resolve));
    const core = createSaveCore({
      snapshot: () => ({ ...w.state }),
      write: (p, etag) => new Promise((resolve, reject) => w.writes.push({ page: p, etag, resolve, reject })),
      onWriteSuccess: () => void (w.state.dirty = false),
      onWriteFailure: () => undefined,
      // The image lands: the page changes and is dirty again.
      beforeFlush: () => arriving.then(() => void Object.assign(w.state, { page: page("a", "with image"), dirty: true })),
    });
    let result: boolean | undefined;
    void core.flush().then((ok) => (result = ok));
    await vi.advanceTimersByTimeAsync(1000);
    expect(w.writes).toHaveLength(0);
    expect(result).toBeUndefined();
    arrive();
    await flush();
    expect(w.writes.map((write) => write.page.title)).toEqual(["with image"]);
    w.writes[0].resolve({ etag: "e1", updatedAt: "2024-01-02T00:00:00Z" });
    await flush();
    expect(result).toBe(true);
    expect(w.state.dirty).toBe(false);
    core.dispose();
  });
});

describe("own-write cache", () => {
  it("forgets entries after 30 seconds and compares modification times", () => {
    const t0 = 1_000_000;
    recordOwnWrite({ id: "p", updatedAt: "2024-01-02T00:00:00Z" }, t0);
    expect(hasOwnWrite("p", t0 + 30_000)).toBe(true);
    expect(isOlderThanOwnWrite("p", { updatedAt: "2024-01-01T23:00:00Z" }, t0)).toBe(true);
    expect(isOlderThanOwnWrite("p", { updatedAt: "2024-01-02T00:00:00Z" }, t0)).toBe(false);
    expect(isOlderThanOwnWrite("q", { updatedAt: "2000-01-01T00:00:00Z" }, t0)).toBe(false);
    expect(hasOwnWrite("p", t0 + 31_000)).toBe(false);
  });

  it("takes only the exact text written as the window's own echo", () => {
    const t0 = 2_000_000;
    const page = { id: "p", title: "T", updatedAt: "2024-01-02T00:00:00Z" };
    recordOwnWrite(page, t0);
    const written = JSON.stringify(page);
    // Another window's change of the same page moments later: not ours, and our entry stays.
    for (const other of [JSON.stringify({ ...page, title: "Theirs" }), JSON.stringify({ title: "T", id: "p", updatedAt: page.updatedAt }), ""]) {
      expect(consumeOwnWriteMatch("p", other, t0 + 1)).toBe(false);
    }
    expect(consumeOwnWriteMatch("q", written, t0 + 1)).toBe(false);
    expect(consumeOwnWriteMatch("p", written, t0 + 2)).toBe(true);
    recordOwnWrite(page, t0);
    expect(consumeOwnWriteMatch("p", written, t0 + 31_000)).toBe(false);
  });

  it("walks only content arrays when stripping sources", () => {
    const figure = { type: "imageFigure", attrs: { src: "s", alt: "a" } };
    const nested = { type: "doc", content: [{ type: "blockquote", content: [figure] }], attrs: { type: "imageFigure", src: "keep" } };
    const out = sanitizePageForWrite({ content: nested });
    expect(out.content).toEqual({ type: "doc", content: [{ type: "blockquote", content: [{ type: "imageFigure", attrs: { alt: "a" } }] }], attrs: { type: "imageFigure", src: "keep" } });
    expect(figure.attrs.src).toBe("s");
  });
});

describe("flushing the save loop", () => {
  const answer = { etag: "e1", updatedAt: "2024-02-01T00:00:00Z" } as WritePageResponse;
  it.each([
    ["nothing unsaved: no write", "clean", [], true],
    ["typed edits: one write, at once", "typed", ["b"], true],
    ["a write in flight with edits made during it: that write, then the follow-up", "in flight", ["b", "c"], true],
    ["a write that fails: the page stays unsaved", "failing", ["b"], false],
  ] as const)("%s", async (_name, state, written, saved) => {
    const w = fakeWindow();
    if (state !== "clean") w.edit("b");
    if (state === "in flight") {
      void w.core.saveNow(true);
      w.edit("c");
    }
    let result: boolean | undefined;
    void w.core.flush().then((ok) => (result = ok));
    for (let i = 0; i < 3 && result === undefined; i++) {
      await flush();
      const pending = w.writes.find((write) => !("done" in write));
      if (!pending) continue;
      Object.assign(pending, { done: true });
      if (state === "failing") pending.reject({ code: "IoError", message: "disk", details: null });
      else pending.resolve(answer);
    }
    await flush();
    expect(w.writes.map((write) => write.page.title)).toEqual(written);
    expect(result).toBe(saved);
    expect(w.state.dirty).toBe(state === "failing");
    w.core.dispose();
  });
});

