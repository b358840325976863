import { describe, expect, test } from "vitest";
import { parseDropSlotId } from "../shared/listModel";
import { buildTreeRows, rowOffsets, visibleRange, type TreeInput } from "./treeRows";

const page = (id: string, folderId: string | null = null) => ({ id, title: id, folderId, createdAt: "", updatedAt: "" });
const folder = (id: string) => ({ id, name: id, createdAt: "", updatedAt: "" });

const base = {
  folders: [folder("f"), folder("g")],
  rootPages: [page("A"), page("B")],
  pagesByFolder: new Map([["f", [page("X", "f"), page("Y", "f")]]]),
  expandedFolderIds: new Set(["f", "g"]),
  isCreatingFolder: false,
  showDropSlots: false,
};

const keys = (input: Parameters<typeof buildTreeRows>[0]) => buildTreeRows(input).map((r) => r.key);

describe("tree rows", () => {
  test.each([
    ["expanded folders, no drag", base, ["folder:f", "page:X", "page:Y", "folder:g", "folder-empty:g", "page:A", "page:B"]],
    ["collapsed folders hide their rows", { ...base, expandedFolderIds: new Set<string>() }, ["folder:f", "folder:g", "page:A", "page:B"]],
    [
      "slots around every page while dragging",
      { ...base, showDropSlots: true, isCreatingFolder: true },
      [
        "folder:draft",
        "folder:f",
        "slot:folder:f:0",
        "page:X",
        "slot:folder:f:1",
        "page:Y",
        "slot:folder:f:2",
        "folder:g",
        "folder-empty:g",
        "slot:root:0",
        "page:A",
        "slot:root:1",
        "page:B",
        "slot:root:2",
      ],
    ],
    ["an empty vault offers one new-note row", { ...base, folders: [], rootPages: [], pagesByFolder: new Map() }, ["new-note"]],
  ])("%s", (_name, input, expected) => {
    expect(keys(input)).toEqual(expected);
  });

  test("nested rows know the ends of their folder", () => {
    const rows = buildTreeRows(base).filter((r) => r.kind === "page" && r.folderId === "f");
    expect(rows.map((r) => r.kind === "page" && [r.nestedFirst, r.nestedLast])).toEqual([
      [true, false],
      [false, true],
    ]);
  });

  test("slots take no room except the first slot of an empty top level", () => {
    const dragging = buildTreeRows({ ...base, rootPages: [], showDropSlots: true });
    const { offsets, total } = rowOffsets(dragging);
    // folder f, X, Y, folder g, empty placeholder: five rows of 32 px, then the 40 px root slot.
    expect(total).toBe(5 * 32 + 40);
    expect(offsets[dragging.findIndex((r) => r.key === "page:Y")]).toBe(64);
  });

  test("only the rows meeting the band are in range", () => {
    const rows = buildTreeRows({ ...base, rootPages: Array.from({ length: 1000 }, (_, i) => page(`p${i}`)) });
    const { offsets } = rowOffsets(rows);
    const [start, end] = visibleRange(offsets, rows, 320, 640);
    expect(rows[start].key).toBe("page:p5");
    expect(end - start).toBe(10);
  });
});

describe("drop slots while dragging", () => {
  // Every gap between two rows holds one slot, and the slot is nested (its line drawn at the
  // folder's indent) exactly when a drop there files the note in a folder.
  const gaps = (input: TreeInput) => {
    const rows = buildTreeRows({ ...input, showDropSlots: true });
    const { offsets } = rowOffsets(rows);
    const byOffset = new Map<number, string[]>();
    rows.forEach((row, i) => {
      if (row.kind !== "slot") return;
      expect(row.nested).toBe(parseDropSlotId(row.id)?.kind === "folder-slot");
      byOffset.set(offsets[i], [...(byOffset.get(offsets[i]) ?? []), row.id]);
    });
    return [...byOffset.entries()].sort(([a], [b]) => a - b).map(([, ids]) => ids);
  };
  const last = { ...base, folders: [folder("g"), folder("f")], expandedFolderIds: new Set(["f", "g"]) };
  test.each<[string, TreeInput, string[][]]>([
    [
      "under the last folder's last page the gap is the top level's",
      last,
      [["slot:folder:f:0"], ["slot:folder:f:1"], ["slot:root:0"], ["slot:root:1"], ["slot:root:2"]],
    ],
    [
      "under an earlier folder's last page it is that folder's end",
      base,
      [["slot:folder:f:0"], ["slot:folder:f:1"], ["slot:folder:f:2"], ["slot:root:0"], ["slot:root:1"], ["slot:root:2"]],
    ],
    [
      "with no top-level pages the last folder's end is the empty top level's slot",
      { ...last, rootPages: [] },
      [["slot:folder:f:0"], ["slot:folder:f:1"], ["slot:root:0"]],
    ],
  ])("%s", (_name, input, expected) => {
    expect(gaps(input)).toEqual(expected);
  });
});
