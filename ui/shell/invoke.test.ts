import { afterEach, describe, expect, it } from "vitest";
import { invoke } from "./invoke";
import { emit, listen } from "./events";
import type { NativeBridge, ShellMessage } from "./bridge";

function installBridge(reply: (m: ShellMessage) => { ok: boolean; value?: unknown; error?: unknown }) {
  let deliver: (event: string, payload: unknown) => void = () => {};
  const sent: ShellMessage[] = [];
  const bridge: NativeBridge = {
    label: "main",
    post: async (m) => {
      sent.push(m);
      return reply(m);
    },
    subscribe: (h) => {
      deliver = h;
    },
  };
  window.__VELMOR__ = bridge;
  return { sent, deliver: (e: string, p: unknown) => deliver(e, p) };
}

afterEach(() => {
  delete window.__VELMOR__;
});

describe("invoke", () => {
  it("resolves with the result", async () => {
    installBridge(() => ({ ok: true, value: { id: "x" } }));
    await expect(invoke("read_page", { id: "x" })).resolves.toEqual({ id: "x" });
  });

  it("rejects with the error record as a plain object, or with the plain text", async () => {
    const record = { code: "NotFound", message: "Page not found", details: null };
    installBridge((m) => (m.kind === "invoke" && m.command === "a" ? { ok: false, error: record } : { ok: false, error: "Command b not found" }));
    await expect(invoke("a")).rejects.toEqual(record);
    await expect(invoke("b")).rejects.toBe("Command b not found");
  });

  it("rejects outside the host", async () => {
    await expect(invoke("list_pages")).rejects.toBeTypeOf("string");
  });
});

describe("events", () => {
  it("delivers to listeners until released", async () => {
    const bridge = installBridge(() => ({ ok: true, value: null }));
    const seen: unknown[] = [];
    const release = await listen<number>("menu-font-size-change", (e) => seen.push(e.payload));
    bridge.deliver("menu-font-size-change", 1);
    bridge.deliver("other", 2);
    release();
    bridge.deliver("menu-font-size-change", 3);
    expect(seen).toEqual([1]);
    await emit("page-saved", { pageId: "p" });
    expect(bridge.sent).toContainEqual({ kind: "emit", event: "page-saved", payload: { pageId: "p" } });
  });
});
