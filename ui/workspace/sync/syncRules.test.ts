import { afterEach, describe, expect, it, vi } from "vitest";
import { createRefreshQueue } from "./refreshQueue";
import {
  appliedStatus,
  isOwnRecentWrite,
  isSyncWatchdogMessage,
  mergeRefreshScope,
  openPageChangeAction,
  pageIdFromVaultPath,
  SYNC_TAKING_LONGER,
  syncScopeForPath,
  syncStalledMessage,
} from "./syncRules";
import { inPlatformWords } from "./platformWords";
import { cloudStatusText } from "./syncTexts";

const ID = "0b6a5f8e-3d2c-4b1a-9e8f-7a6b5c4d3e2f";

describe("change events", () => {
  it("sorts a changed path into the lists it touches", () => {
    const cases: Array<[string, "active" | "trash" | "all"]> = [
      ["", "all"],
      [`/c/Documents/velmor_pages/${ID}.json`, "active"],
      [`C:\\c\\Documents\\VELMOR_PAGES\\${ID.toUpperCase()}.JSON`, "active"],
      ["/c/Documents/.app/page-order.json", "active"],
      ["/c/Documents/.app/page-order.json.tmp-1", "all"],
      [`/c/Documents/.app/trash/${ID}.json`, "trash"],
      [`/c/Documents/.app/trash_folders/${ID}.json`, "trash"],
      ["/c/Documents/.app/trash-order.json", "trash"],
      [`/c/Documents/velmor_pages/not-an-id.json`, "all"],
      ["/c/Documents/.app/assets/x.png", "all"],
    ];
    for (const [path, scope] of cases) expect(syncScopeForPath(path), path).toBe(scope);
    expect(pageIdFromVaultPath(`/c/Documents/velmor_pages/${ID}.json`)).toBe(ID);
    expect(pageIdFromVaultPath(`/c/Documents/.app/trash/${ID}.json`)).toBeNull();
  });

  it("merges pending reload scopes into the widest one", () => {
    expect(mergeRefreshScope(null, "trash")).toBe("trash");
    expect(mergeRefreshScope("active", "active")).toBe("active");
    expect(mergeRefreshScope("active", "trash")).toBe("all");
  });

  it("counts an event as the window's own only within 5 s of its write, and forgets older writes", () => {
    const recent = new Map([
      [`${ID}.json`, 10_000],
      ["old.json", 1_000],
    ]);
    const cases: Array<[string, number, boolean]> = [
      [`${ID}.json`, 14_999, true],
      [`${ID}.json`, 15_000, false],
      ["other.json", 11_000, false],
      ["", 11_000, false],
    ];
    for (const [name, now, own] of cases) expect(isOwnRecentWrite(new Map(recent), name, now, 5000), `${name}@${now}`).toBe(own);
    isOwnRecentWrite(recent, "x", 7_000, 5000);
    expect([...recent.keys()]).toEqual([`${ID}.json`]);
  });

  it("reloads a clean open page and flags a dirty one, keeping a newer flag", () => {
    const cases: Array<[boolean, unknown, { noteId: string; remoteMtime: number } | null, unknown]> = [
      [false, 5, null, { kind: "reload" }],
      [true, 5, null, { kind: "pending", pending: { noteId: "a", remoteMtime: 5 } }],
      [true, null, null, { kind: "pending", pending: { noteId: "a", remoteMtime: 100 } }],
      [true, Number.NaN, null, { kind: "pending", pending: { noteId: "a", remoteMtime: 100 } }],
      [true, 5, { noteId: "a", remoteMtime: 9 }, { kind: "pending", pending: { noteId: "a", remoteMtime: 9 } }],
      [true, 50, { noteId: "a", remoteMtime: 9 }, { kind: "pending", pending: { noteId: "a", remoteMtime: 50 } }],
      [true, 5, { noteId: "b", remoteMtime: 9 }, { kind: "pending", pending: { noteId: "a", remoteMtime: 5 } }],
    ];
    for (const [dirty, mtime, existing, expected] of cases)
      expect(openPageChangeAction(dirty, "a", mtime, 100, existing)).toEqual(expected);
  });
});

describe("switch texts and status", () => {
  it("names the stalled minutes and phase, and recognises its own watchdog texts", () => {
    expect(syncStalledMessage(3 * 60_000 + 5, "copying")).toBe(
      "Sync appears stalled (no progress for 3 min, phase: copying). It may still be finalizing in background.",
    );
    expect(syncStalledMessage(10, undefined)).toContain("for 1 min, phase: unknown");
    expect(isSyncWatchdogMessage(SYNC_TAKING_LONGER)).toBe(true);
    expect(isSyncWatchdogMessage(syncStalledMessage(0, "x"))).toBe(true);
    expect(isSyncWatchdogMessage("Copy failed")).toBe(false);
  });

  it("applies a status record: on but unavailable is offline with the fall-back text", () => {
    expect(appliedStatus({ enabled: true, available: false }, "idle")).toMatchObject({ cloudSyncState: "offline", message: "Sync folder temporarily unavailable — notes saved locally." });
    expect(appliedStatus({ enabled: true, available: true }, "offline")).toMatchObject({ cloudSyncState: "idle", message: null });
    expect(appliedStatus({ enabled: true, available: true }, "syncing").cloudSyncState).toBe("syncing");
    expect(appliedStatus({ enabled: false, available: false }, "syncing")).toMatchObject({ cloudSyncState: "idle", message: null });
  });

  it("speaks of the sync folder, in the sidebar and in the native side's messages", () => {
    const base = { isVaultHydrating: false, syncEnabled: true, isManualChecking: false, cloudSyncState: "idle" as const };
    expect(cloudStatusText({ ...base, syncEnabled: false })).toBe("Sync off");
    expect(cloudStatusText({ ...base, isVaultHydrating: true, syncEnabled: false })).toBe("Loading notes…");
    expect(cloudStatusText({ ...base, isManualChecking: true, cloudSyncState: "syncing" })).toBe("Checking…");
    expect(cloudStatusText({ ...base, cloudSyncState: "offline" })).toBe("Offline");
    expect(cloudStatusText(base)).toBe("Sync folder");
    expect(inPlatformWords("iCloud temporarily unavailable — notes saved locally.")).toBe("Sync folder temporarily unavailable — notes saved locally.");
    expect(inPlatformWords("iCloud is not signed in")).toBe("No sync folder is set up.");
    // Word for word, "Please sign into iCloud" would become "Please sign into sync folder".
    expect(
      inPlatformWords(
        "Cannot disable iCloud sync: iCloud is not available. Your notes are stored in iCloud and need to be copied back to local storage first. Please sign into iCloud and try again.",
      ),
    ).toBe(
      "Cannot turn sync off: the sync folder is not available. Your notes are stored in the sync folder and need to be copied back to local storage first. Make the sync folder available again and try again.",
    );
    expect(inPlatformWords("Some notes from offline editing could not be merged. They are still available in your local vault.")).toBe(
      "Some notes from offline editing could not be merged. They are still available in your local vault.",
    );
  });
});

describe("refresh queue", () => {
  afterEach(() => void vi.useRealTimers());

  it("makes one reload of the widest scope for requests within a second, and one follow-up for those during it", async () => {
    vi.useFakeTimers();
    const runs: string[] = [];
    let finish: () => void = () => undefined;
    const queue = createRefreshQueue((scope) => {
      runs.push(scope);
      return new Promise<void>((resolve) => (finish = resolve));
    }, 1000);
    const released: string[] = [];
    void queue.request("active").then(() => released.push("first"));
    await vi.advanceTimersByTimeAsync(500);
    void queue.request("trash").then(() => released.push("second"));
    await vi.advanceTimersByTimeAsync(999);
    expect(runs).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs).toEqual(["all"]);
    void queue.request("active").then(() => released.push("during"));
    await vi.advanceTimersByTimeAsync(5000);
    expect(runs).toEqual(["all"]);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(released).toEqual(["first", "second"]);
    expect(runs).toEqual(["all", "active"]);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(released).toEqual(["first", "second", "during"]);
    queue.dispose();
  });
});
