import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { NativeBridge, ShellMessage } from "../../shell/bridge";
import { useImageHealth, type UseImageHealthOptions } from "./useImageHealth";
import { cleanupStatusText } from "./imageHealthTexts";

type Handler = (args: Record<string, unknown>) => unknown;

/** A host whose commands answer from handlers; a handler that throws rejects with its value. */
function installHost(handlers: Record<string, Handler>) {
  const calls: Array<{ command: string; args: unknown }> = [];
  const bridge: NativeBridge = {
    label: "main",
    subscribe: () => {},
    post: async (m: ShellMessage) => {
      if (m.kind !== "invoke") return { ok: true, value: null };
      calls.push({ command: m.command, args: m.args });
      try {
        return { ok: true, value: handlers[m.command]?.(m.args as Record<string, unknown>) ?? null };
      } catch (error) {
        return { ok: false, error };
      }
    },
  };
  window.__VELMOR__ = bridge;
  return calls;
}

afterEach(() => {
  delete window.__VELMOR__;
});

const issue = { pageId: "p1", pageTitle: "Trip", folderId: null, pagePath: "/v/p1.json", assetId: "a", ext: "png", reason: "MissingBlob" };

function setup(overrides: Partial<UseImageHealthOptions> = {}) {
  const options: UseImageHealthOptions = {
    hasVault: true,
    markVaultReconnect: vi.fn(),
    openActivePageId: () => "p1",
    isOpenPageDirty: () => false,
    saveNow: vi.fn(async () => true),
    loadActivePageById: vi.fn(async () => {}),
    refreshLists: vi.fn(async () => {}),
    askUser: vi.fn(async () => false),
    ...overrides,
  };
  return { options, hook: renderHook(() => useImageHealth(options)) };
}

describe("image health flow", () => {
  test("a scan lists the issues; a failed one shows its message and no issues", async () => {
    let fail = false;
    installHost({
      scan_image_health: () => {
        if (fail) throw { code: "IoError", message: "Read pages directory for image health: gone" };
        return [issue];
      },
    });
    const { hook, options } = setup();
    await act(async () => hook.result.current.onRescan());
    expect(hook.result.current.issues).toEqual([issue]);
    expect(hook.result.current.isScanning).toBe(false);
    fail = true;
    await act(async () => hook.result.current.onRescan());
    expect(hook.result.current.issues).toEqual([]);
    expect(hook.result.current.status).toEqual({ kind: "error", message: "Read pages directory for image health: gone" });
    expect(options.markVaultReconnect).toHaveBeenCalled();
  });

  test("cleanup saves first, reloads the changed open page, rescans and reports", async () => {
    const calls = installHost({
      cleanup_missing_images: () => ({ pagesUpdated: 2, imagesRemoved: 3, pageIds: ["p1", "p2"], imagesPending: 0 }),
      scan_image_health: () => [],
    });
    let dirty = true;
    const saveNow = vi.fn(async () => {
      dirty = false;
      return true;
    });
    const { hook, options } = setup({ isOpenPageDirty: () => dirty, saveNow });
    await act(async () => hook.result.current.onCleanup());
    expect(saveNow).toHaveBeenCalledTimes(1);
    expect(options.loadActivePageById).toHaveBeenCalledWith("p1");
    expect(calls.map((c) => c.command)).toEqual(["cleanup_missing_images", "scan_image_health"]);
    expect(hook.result.current.status).toEqual({ kind: "success", message: "Removed 3 broken image nodes across 2 notes." });
  });

  test("cleanup stops when the open page cannot be saved", async () => {
    const calls = installHost({});
    const { hook } = setup({ isOpenPageDirty: () => true, saveNow: vi.fn(async () => false) });
    await act(async () => hook.result.current.onCleanup());
    expect(calls).toEqual([]);
    expect(hook.result.current.status).toEqual({ kind: "error", message: "Save current changes before cleaning missing images." });
  });

  test("images sync may still bring are removed only when the user agrees", async () => {
    for (const agree of [false, true]) {
      const calls = installHost({
        cleanup_missing_images: (args) =>
          args.removePending
            ? { pagesUpdated: 1, imagesRemoved: 2, pageIds: ["p3"], imagesPending: 0 }
            : { pagesUpdated: 0, imagesRemoved: 0, pageIds: [], imagesPending: 2 },
        scan_image_health: () => [],
      });
      const askUser = vi.fn(async () => agree);
      const { hook } = setup({ askUser });
      await act(async () => hook.result.current.onCleanup());
      expect(askUser).toHaveBeenCalledWith(expect.stringContaining("2 images are missing but sync is on"));
      expect(calls.filter((c) => c.command === "cleanup_missing_images").length).toBe(agree ? 2 : 1);
      expect(hook.result.current.status?.message).toBe(agree ? "Removed 2 broken image nodes across 1 note." : "No broken image nodes found.");
    }
  });

  // The second run (after the user agreed) may change a note the first one changed: each note
  // counts once.
  test.each([
    {
      name: "the same note changed by both runs",
      first: { pagesUpdated: 1, imagesRemoved: 1, pageIds: ["p1"], imagesPending: 2 },
      second: { pagesUpdated: 1, imagesRemoved: 2, pageIds: ["p1"], imagesPending: 0 },
      message: "Removed 3 broken image nodes across 1 note.",
    },
    {
      name: "two notes, one of them changed by both runs",
      first: { pagesUpdated: 2, imagesRemoved: 2, pageIds: ["p1", "p2"], imagesPending: 1 },
      second: { pagesUpdated: 1, imagesRemoved: 1, pageIds: ["p2"], imagesPending: 0 },
      message: "Removed 3 broken image nodes across 2 notes.",
    },
    {
      name: "different notes in each run",
      first: { pagesUpdated: 1, imagesRemoved: 1, pageIds: ["p2"], imagesPending: 1 },
      second: { pagesUpdated: 1, imagesRemoved: 1, pageIds: ["p3"], imagesPending: 0 },
      message: "Removed 2 broken image nodes across 2 notes.",
    },
    {
      name: "only the second run removes",
      first: { pagesUpdated: 0, imagesRemoved: 0, pageIds: [], imagesPending: 1 },
      second: { pagesUpdated: 1, imagesRemoved: 1, pageIds: ["p1"], imagesPending: 0 },
      message: "Removed 1 broken image nodes across 1 note.",
    },
  ])("a cleanup in two runs counts each note once: $name", async ({ first, second, message }) => {
    installHost({
      cleanup_missing_images: (args) => (args.removePending ? second : first),
      scan_image_health: () => [],
    });
    const { hook, options } = setup({ askUser: vi.fn(async () => true) });
    await act(async () => hook.result.current.onCleanup());
    expect(hook.result.current.status).toEqual({ kind: "success", message });
    // The open page reloads when either run changed it.
    expect(options.loadActivePageById).toHaveBeenCalledTimes([...first.pageIds, ...second.pageIds].includes("p1") ? 1 : 0);
  });

  test("a reveal that shows nothing says so", async () => {
    installHost({ reveal_vault_paths: () => 0 });
    const { hook } = setup();
    await act(async () => hook.result.current.onRevealPath("/v/p1.json"));
    await act(async () => {});
    expect(hook.result.current.status).toEqual({ kind: "error", message: "Could not reveal that file path." });
  });

  test("the cleanup's texts", () => {
    expect(cleanupStatusText({ pagesUpdated: 0, imagesRemoved: 0, pageIds: [] })).toBe("No broken image nodes found.");
    expect(cleanupStatusText({ pagesUpdated: 1, imagesRemoved: 1, pageIds: ["a"] })).toBe("Removed 1 broken image nodes across 1 note.");
  });
});
