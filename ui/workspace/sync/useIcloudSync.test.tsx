import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useWorkspaceState } from "../controller/workspaceState";
import { clearOwnWrites, recordOwnWrite } from "../controller/ownWriteCache";
import { installFakeBridge, type FakeBridge } from "../testing/fakeBridge";
import { useIcloudSync } from "./useIcloudSync";

const ID = "0b6a5f8e-3d2c-4b1a-9e8f-7a6b5c4d3e2f";
let bridge: FakeBridge;
let lists: string[];

function mount() {
  lists = [];
  const loadActivePageById = vi.fn(async () => undefined);
  const view = renderHook(() => {
    const ws = useWorkspaceState();
    const sync = useIcloudSync({
      ws,
      saveNow: async () => true,
      refreshActiveLists: async () => void lists.push("active"),
      refreshTrashLists: async () => void lists.push("trash"),
      refreshAllLists: async () => void lists.push("all"),
      markTrashListsStale: () => void lists.push("stale"),
      vaultGenerationRef: { current: 0 },
      clearActivePageSelection: () => ws.setCurrentPage(null),
      markVaultReconnect: () => undefined,
      loadActivePageById,
    });
    return { ws, sync };
  });
  return { view, loadActivePageById };
}

beforeEach(() => {
  vi.useFakeTimers();
  clearOwnWrites();
  bridge = installFakeBridge({
    get_icloud_sync_status: () => ({ enabled: true, icloudPath: "/c", available: true, usingLocalFallback: false }),
    enable_icloud_sync: () => null,
    scan_icloud_conflicts: () => null,
  });
});
afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.useRealTimers();
});

describe("turning sync on", () => {
  it("says when a switch takes longer, names a stalled one's minutes, and clears that once the native side is idle", async () => {
    let status: Record<string, unknown> = { busy: true, phase: "copying", lastUpdatedUnixMs: Date.now() };
    bridge.handlers.get_icloud_sync_operation_status = () => status;
    const { view } = mount();
    await act(async () => void view.result.current.sync.handleToggleIcloudSync(true));
    expect(view.result.current.ws.icloudSyncProgress?.phase).toBe("preparing");
    await act(() => vi.advanceTimersByTimeAsync(30000));
    expect(view.result.current.ws.icloudSyncProgress?.error).toBe("Sync is taking longer than expected. Still finalizing in background.");
    status = { busy: true, phase: "copying", lastUpdatedUnixMs: Date.now() - 3 * 60000 };
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(view.result.current.ws.icloudSyncProgress?.error).toBe(
      "Sync appears stalled (no progress for 3 min, phase: copying). It may still be finalizing in background.",
    );
    status = { busy: false };
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(view.result.current.ws.icloudSyncProgress).toBeNull();
    expect(lists).toContain("all");
  });

  it("puts the switch back when the native side refuses, but keeps it running when another switch runs", async () => {
    const cases: Array<[unknown, boolean, boolean]> = [
      [{ code: "ICloudUnavailable", message: "iCloud is not signed in" }, false, false],
      [{ code: "SyncInProgress", message: "A sync switch is already running" }, true, true],
    ];
    for (const [error, staysOn, polls] of cases) {
      bridge.handlers.enable_icloud_sync = () => {
        throw error;
      };
      bridge.handlers.get_icloud_sync_status = () => ({ enabled: staysOn, available: true, usingLocalFallback: false });
      bridge.handlers.get_icloud_sync_operation_status = () => ({ busy: true });
      const { view } = mount();
      await act(async () => void (await view.result.current.sync.handleToggleIcloudSync(true)));
      expect(view.result.current.ws.icloudSyncProgress?.phase).toBe("error");
      if (!staysOn) expect(view.result.current.ws.icloudSyncProgress?.error).toBe("No sync folder is set up.");
      expect(bridge.callsOf("get_icloud_sync_operation_status").length > 0).toBe(polls);
      view.unmount();
    }
  });
});

describe("the start's progress", () => {
  it("leaves the lists of a start to the loader, and reloads them after a switch's end once a vault is open", async () => {
    const { view } = mount();
    const done = { phase: "done", current: 0, total: 0, noteCount: 0 };
    await act(async () => bridge.deliver("icloud-sync-progress", done));
    expect(lists).toEqual([]);
    expect(bridge.callsOf("get_icloud_sync_status")).toHaveLength(0);
    await act(async () => view.result.current.ws.setVaultRoot("/v"));
    await act(async () => bridge.deliver("icloud-sync-progress", done));
    expect(lists).toEqual(["all"]);
  });
});

describe("change events", () => {
  it("drops the window's own writes and echoes, and reloads a clean open page", async () => {
    const { view, loadActivePageById } = mount();
    const page = { schemaVersion: 1, id: ID, title: "A", folderId: null, createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-02T00:00:00Z", content: {} };
    bridge.handlers.read_page = () => ({ page, etag: "t" });
    await act(async () => {
      view.result.current.ws.setCurrentPage(page as never);
      view.result.current.ws.setCurrentPageSource("active");
      view.result.current.ws.setIcloudSyncEnabled(true);
    });
    const deliver = async () => {
      await act(async () => bridge.deliver("icloud-sync-update", { eventType: "modified", path: `/c/Documents/velmor_pages/${ID}.json`, mtime: 1 }));
      await act(() => vi.advanceTimersByTimeAsync(1100));
    };
    // Written by this window within 5 s: nothing at all.
    view.result.current.ws.recentLocalWriteAtRef.current.set(`${ID}.json`, Date.now());
    await deliver();
    expect(lists).toEqual([]);
    // Older than that, but the stored text is what this window wrote: the list reloads, the page does not.
    await act(() => vi.advanceTimersByTimeAsync(5000));
    recordOwnWrite(page);
    await deliver();
    expect(lists).toEqual(["active"]);
    expect(loadActivePageById).not.toHaveBeenCalled();
    // Another writer's change reloads the clean page.
    await deliver();
    expect(loadActivePageById).toHaveBeenCalledWith(ID, { reason: "remote-refresh", expectedActivePageId: ID });
  });
});
