import { describe, expect, it } from "vitest";
import {
  buildPagesByFolder,
  buildRootPages,
  getSidebarCursorState,
  groupTrashedPagesByFolder,
  orderByIdList,
  parseDropSlotId,
  resolveDropIndicatorId,
  selectRootTrashedPages,
  toDropIndicatorId,
  type PageSummary,
} from "./listModel";

const page = (id: string, createdAt: string, folderId: string | null = null): PageSummary => ({
  id,
  title: id,
  folderId,
  createdAt,
  updatedAt: createdAt,
});

describe("ordering", () => {
  it("puts named items first and the rest oldest first, then by id", () => {
    const items = [page("d", "2024-03"), page("c", "2024-01"), page("b", "2024-01"), page("a", "2024-02")];
    expect(orderByIdList(items, ["a", "ghost", "a"]).map((p) => p.id)).toEqual(["a", "b", "c", "d"]);
    expect(orderByIdList(items, ["d", "c", "b", "a"]).map((p) => p.id)).toEqual(["d", "c", "b", "a"]);
  });

  it("keeps the page objects themselves", () => {
    const items = [page("a", "1"), page("b", "2")];
    const ordered = orderByIdList(items, ["b"]);
    expect(ordered[0]).toBe(items[1]);
    expect(ordered[1]).toBe(items[0]);
  });

  it("splits pages into the top level and folders", () => {
    const pages = [page("r1", "1"), page("f1", "2", "F"), page("r2", "3", ""), page("f2", "4", "F"), page("g1", "5", "G")];
    const order = { root: ["r2"], folders: { F: ["f2"] } };
    expect(buildRootPages(pages, order).map((p) => p.id)).toEqual(["r2", "r1"]);
    const byFolder = buildPagesByFolder(pages, order);
    expect([...byFolder.keys()]).toEqual(["F", "G"]);
    expect(byFolder.get("F")!.map((p) => p.id)).toEqual(["f2", "f1"]);
    expect(byFolder.get("G")!.map((p) => p.id)).toEqual(["g1"]);
  });

  it("shows a trashed page under its folder only while the folder is trashed", () => {
    const trashed = [page("t1", "1", "TF"), page("t2", "2", "ActiveF"), page("t3", "3"), page("t4", "4", "TF")];
    const trashedFolders = new Set(["TF"]);
    expect(groupTrashedPagesByFolder(trashed, trashedFolders).get("TF")!.map((p) => p.id)).toEqual(["t1", "t4"]);
    expect(selectRootTrashedPages(trashed, trashedFolders).map((p) => p.id)).toEqual(["t2", "t3"]);
  });
});

describe("drop targets", () => {
  it.each([
    ["slot:root:0", { kind: "root-slot", position: 0 }],
    ["slot:root:12", { kind: "root-slot", position: 12 }],
    ["slot:root:-1", null],
    ["slot:root:1.5", null],
    ["slot:root:x", null],
    ["slot:root:", null],
    ["slot:folder:F:3", { kind: "folder-slot", folderId: "F", position: 3 }],
    ["slot:folder::3", null],
    ["slot:folder:F:3:4", null],
    ["folder:F", null],
  ])("parses %j", (id, expected) => expect(parseDropSlotId(id)).toEqual(expected));

  const expanded = new Set(["open"]);
  it.each([
    ["folder-empty:open", "folder:open"],
    ["folder-empty:shut", null],
    ["folder-empty:", null],
    ["folder:shut", "folder:shut"],
    ["folder:", null],
    ["slot:root:2", "slot:root:2"],
    ["slot:folder:open:1", "slot:folder:open:1"],
    ["slot:folder:shut:1", null],
    ["trash", null],
  ])("indicator of %j", (id, expected) => expect(toDropIndicatorId(id, expanded)).toBe(expected));

  it("falls back to the last indicator, or to none over the trash", () => {
    expect(resolveDropIndicatorId("slot:folder:shut:0", "slot:root:1", expanded)).toBe("slot:root:1");
    expect(resolveDropIndicatorId(null, null, expanded)).toBeNull();
    expect(resolveDropIndicatorId("folder:open", "slot:root:1", expanded)).toBe("folder:open");
  });

  it.each([
    [false, true, false, { cursor: "not-allowed", reason: "blocked-source-drag" }],
    [true, true, true, { cursor: "not-allowed", reason: "blocked-source-drag" }],
    [true, false, true, { cursor: "not-allowed", reason: "invalid-drop-target" }],
    [false, false, true, { cursor: "pointer", reason: "none" }],
    [true, false, false, { cursor: "pointer", reason: "none" }],
  ])("cursor with drag %s, blocked %s, over trash %s", (drag, blocked, overTrash, expected) => {
    expect(getSidebarCursorState(drag, blocked, overTrash)).toEqual(expected);
  });
});
