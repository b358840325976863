import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { NativeBridge, ShellMessage } from "../../shell/bridge";
import { invoke } from "../../shell/invoke";
import { createSaveCore } from "../controller/saveCore";
import type { PageFile } from "../controller/types";
import { useTrashActions, type UseTrashActionsOptions } from "./useTrashActions";

type Sent = { kind: string; command?: string; event?: string; args?: unknown; payload?: unknown };

/** A host whose commands answer from handlers; `gate` holds one command until released. */
function installHost(handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const sent: Sent[] = [];
  let release: (() => void) | null = null;
  const gates = new Set<string>();
  const bridge: NativeBridge = {
    label: "main",
    subscribe: () => {},
    post: async (m: ShellMessage) => {
      if (m.kind === "emit") sent.push({ kind: "emit", event: m.event, payload: m.payload });
      if (m.kind !== "invoke") return { ok: true, value: null };
      sent.push({ kind: "invoke", command: m.command, args: m.args });
      if (gates.has(m.command)) await new Promise<void>((resolve) => (release = resolve));
      try {
        return { ok: true, value: handlers[m.command]?.(m.args) ?? null };
      } catch (error) {
        return { ok: false, error };
      }
    },
  };
  window.__VELMOR__ = bridge;
  return {
    sent,
    commands: () => sent.filter((s) => s.kind === "invoke").map((s) => s.command),
    gate: (command: string) => gates.add(command),
    ungate: (command: string) => gates.delete(command),
    release: () => release?.(),
  };
}

afterEach(() => {
  delete window.__VELMOR__;
  vi.useRealTimers();
});

function setup(overrides: Partial<UseTrashActionsOptions> = {}) {
  const open = { schemaVersion: 1, id: "p1", title: "Plan", folderId: null, createdAt: "", updatedAt: "", content: {} };
  const options: UseTrashActionsOptions = {
    currentPageRef: { current: open },
    currentPageSourceRef: { current: "active" },
    isDirtyRef: { current: false },
    trashedPages: [],
    trashedFolders: [],
    confirmPermanentDelete: true,
    setTrashPurgeTarget: vi.fn(),
    setExpandedFolderIds: vi.fn(),
    setTrashExpanded: vi.fn(),
    clearOpenPage: vi.fn(),
    closeRowMenu: vi.fn(),
    saveNow: vi.fn(async () => {}),
    clearAutosaveTimer: vi.fn(),
    refreshAllLists: vi.fn(async () => {}),
    handleSelectPage: vi.fn(async () => {}),
    markVaultReconnect: vi.fn(),
    setSaveStatus: vi.fn(),
    setSaveError: vi.fn(),
    ...overrides,
  };
  const hook = renderHook(() => useTrashActions(options));
  return { options, hook, actions: () => hook.result.current };
}

describe("trashing a page", () => {
  test("a second request while the first runs is dropped: one trash_page", async () => {
    const host = installHost();
    host.gate("trash_page");
    const { actions } = setup();
    let first!: Promise<void>;
    await act(async () => {
      first = actions().handleTrashPageById("p2");
      void actions().handleTrashPageById("p2");
    });
    host.release();
    await act(() => first);
    expect(host.commands()).toEqual(["trash_page"]);
  });

  test("page-trashed goes out after trash_page succeeds, then the lists reload and the open page closes", async () => {
    const host = installHost();
    const { actions, options } = setup();
    await act(() => actions().handleTrashPageById("p1"));
    expect(host.sent.map((s) => s.command ?? s.event)).toEqual(["trash_page", "page-trashed"]);
    expect(host.sent[1].payload).toEqual({ pageId: "p1" });
    expect(options.refreshAllLists).toHaveBeenCalled();
    expect(options.clearOpenPage).toHaveBeenCalledTimes(1);
  });

  test("the open page's pending edits are saved first; when they stay unsaved nothing moves", async () => {
    const host = installHost();
    const isDirtyRef = { current: true };
    const saveNow = vi.fn(async () => {
      isDirtyRef.current = false;
    });
    const { actions } = setup({ isDirtyRef, saveNow });
    await act(() => actions().handleTrashPageById("p1"));
    expect(saveNow).toHaveBeenCalledTimes(1);
    expect(host.commands()).toEqual(["trash_page"]);

    const stuck = setup({ isDirtyRef: { current: true }, saveNow: vi.fn(async () => {}) });
    await act(() => stuck.actions().handleTrashPageById("p1"));
    expect(host.commands()).toEqual(["trash_page"]);
  });

  test("a failure shows its message and neither reloads nor closes", async () => {
    installHost({
      trash_page: () => {
        throw { code: "NotFound", message: "Note not found", details: null };
      },
    });
    const { actions, options } = setup();
    await act(() => actions().handleTrashPageById("p1"));
    expect(options.setSaveStatus).toHaveBeenCalledWith("error");
    expect(options.setSaveError).toHaveBeenCalledWith("Note not found");
    expect(options.refreshAllLists).not.toHaveBeenCalled();
    expect(options.clearOpenPage).not.toHaveBeenCalled();
  });

  test("the busy flag shows only for work that lasts beyond 400 ms", async () => {
    vi.useFakeTimers();
    const host = installHost();
    host.gate("trash_page");
    const { actions } = setup();
    let pending!: Promise<void>;
    act(() => {
      pending = actions().handleTrashPageById("p2");
    });
    await act(async () => void vi.advanceTimersByTime(399));
    expect(actions().isTrashMutating).toBe(false);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(actions().isTrashMutating).toBe(true);
    host.release();
    await act(() => pending);
    expect(actions().isTrashMutating).toBe(false);
  });
});

describe("trashing the open page, or the folder that holds it, with edits not yet written", () => {
  // The real save loop, writing through the host: "typed" edits wait for the 800 ms autosave,
  // "in flight" has a write under way with later edits made during it.
  test.each([
    ["the page", "typed", ["write_page", "trash_page"]],
    ["the page", "in flight", ["write_page", "write_page", "trash_page"]],
    ["its folder", "typed", ["write_page", "trash_folder"]],
    ["its folder", "in flight", ["write_page", "write_page", "trash_folder"]],
  ] as const)("trashing %s with edits %s writes the last edit first, then trashes", async (what, state, expected) => {
    const host = installHost({ write_page: () => ({ etag: "e2", updatedAt: "" }) });
    const open = { schemaVersion: 1, id: "p1", title: "Plan", folderId: "f1", createdAt: "", updatedAt: "", content: { text: "v1" } } as unknown as PageFile;
    const currentPageRef = { current: open as PageFile };
    const isDirtyRef = { current: true };
    const core = createSaveCore({
      snapshot: () => ({ page: currentPageRef.current, writable: true, dirty: isDirtyRef.current, etag: "e1" }),
      write: (page, expectedEtag) => invoke("write_page", { req: { page, expectedEtag } }),
      onWriteSuccess: ({ changedDuringWrite }) => {
        if (!changedDuringWrite) isDirtyRef.current = false;
      },
      onWriteFailure: () => {},
    });
    const edit = (text: string) => {
      currentPageRef.current = { ...currentPageRef.current, content: { text } } as unknown as PageFile;
      isDirtyRef.current = true;
      core.scheduleAutosave();
    };
    edit("v1");
    if (state === "in flight") {
      host.gate("write_page");
      void core.saveNow(true);
      edit("v2");
    }
    const { actions } = setup({
      currentPageRef: currentPageRef as never,
      isDirtyRef,
      saveNow: () => core.flush(),
      clearAutosaveTimer: core.clearAutosaveTimer,
    });
    let trashing!: Promise<void>;
    await act(async () => {
      trashing = what === "the page" ? actions().handleTrashPageById("p1") : actions().handleTrashFolderById("f1");
    });
    if (state === "in flight") {
      host.ungate("write_page");
      host.release();
    }
    await act(() => trashing);
    core.dispose();
    expect(host.commands()).toEqual(expected);
    const writes = host.sent.filter((s) => s.command === "write_page");
    expect((writes.at(-1)!.args as { req: { page: { content: { text: string } } } }).req.page.content.text).toBe(state === "in flight" ? "v2" : "v1");
  });
});

describe("permanent deletion", () => {
  test.each([
    [true, { kind: "single", entity: "page", id: "t1" } as const, []],
    [false, { kind: "single", entity: "page", id: "t1" } as const, ["delete_trashed_page"]],
    [false, { kind: "single", entity: "folder", id: "f1" } as const, ["delete_trashed_folder"]],
    [false, { kind: "all" } as const, ["empty_trash"]],
  ])("with confirmation %s, %o sends %o", async (confirm, target, expected) => {
    const host = installHost();
    const { actions, options } = setup({ confirmPermanentDelete: confirm });
    await act(() => actions().requestPermanentDelete(target));
    expect(host.commands()).toEqual(expected);
    if (confirm) expect(options.setTrashPurgeTarget).toHaveBeenCalledWith(target);
  });

  test("emptying the trash closes the open trashed page first, even when the command fails", async () => {
    installHost({
      empty_trash: () => {
        throw { code: "IoError", message: "Failed to delete", details: null };
      },
    });
    const { actions, options } = setup({ currentPageSourceRef: { current: "trash" } });
    await act(() => actions().handleEmptyTrash());
    expect(options.clearOpenPage).toHaveBeenCalledTimes(1);
    expect(options.setTrashExpanded).not.toHaveBeenCalled();
  });
});

describe("restoring", () => {
  test("restore all restores each trashed folder, then only pages outside them", async () => {
    const host = installHost();
    const trashedFolders = [{ id: "f1", name: "F", createdAt: "", updatedAt: "" }];
    const trashedPages = [
      { id: "a", title: "", folderId: "f1", createdAt: "", updatedAt: "" },
      { id: "b", title: "", folderId: "f1", createdAt: "", updatedAt: "" },
      { id: "c", title: "", folderId: null, createdAt: "", updatedAt: "" },
    ];
    const { actions } = setup({ trashedFolders, trashedPages });
    await act(() => actions().handleRestoreAll());
    expect(host.sent.map((s) => [s.command, (s.args as { id: string }).id])).toEqual([
      ["restore_folder", "f1"],
      ["restore_page", "c"],
    ]);
  });

  test("restoring the open trashed page opens it under the id the restore gave", async () => {
    installHost({ restore_page: () => ({ id: "fresh" }) });
    const { actions, options } = setup({ currentPageSourceRef: { current: "trash" } });
    await act(() => actions().handleRestorePage("p1"));
    expect(options.handleSelectPage).toHaveBeenCalledWith("fresh");
  });
});
