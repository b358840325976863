import { describe, expect, test } from "vitest";
import { appendPageToContainer, movePageBetweenContainers, reorderWithinContainer, resolveDropDestination } from "./orderEdits";

const order = { root: ["A", "B", "C"], folders: { f: ["X", "Y"], g: ["Z"] } };

describe("a drop within the same list", () => {
  test.each([
    ["A on slot 0 (its own top)", "A", 0, null],
    ["A on slot 1 (just below itself)", "A", 1, null],
    ["A on slot 2 (after B)", "A", 2, ["B", "A", "C"]],
    ["A on slot 3 (after C)", "A", 3, ["B", "C", "A"]],
    ["C on slot 0", "C", 0, ["C", "A", "B"]],
    ["B on slot 0", "B", 0, ["B", "A", "C"]],
    ["C on slot 2 (just above itself)", "C", 2, null],
    ["an unknown page", "Q", 0, null],
  ])("%s", (_name, pageId, position, expected) => {
    const next = reorderWithinContainer(order, order.root, pageId, null, position);
    expect(next?.root ?? null).toEqual(expected);
    if (next) expect(next.folders).toBe(order.folders);
  });

  test("a folder's list is replaced by the rendered ids, the others kept", () => {
    // The rendered list may name pages the stored list lacks (ordered by creation after the named ones).
    const next = reorderWithinContainer(order, ["X", "Y", "W"], "W", "f", 0);
    expect(next).toEqual({ root: order.root, folders: { f: ["W", "X", "Y"], g: ["Z"] } });
  });
});

describe("a drop into another list", () => {
  test.each([
    ["top level into a folder's middle", "B", null, { folderId: "f", position: 1 }, { root: ["A", "C"], folders: { f: ["X", "B", "Y"], g: ["Z"] } }],
    ["folder to the top level's start", "Z", "g", { folderId: null, position: 0 }, { root: ["Z", "A", "B", "C"], folders: { f: ["X", "Y"], g: [] } }],
    ["past the end appends", "A", null, { folderId: "g", position: 9 }, { root: ["B", "C"], folders: { f: ["X", "Y"], g: ["Z", "A"] } }],
    ["into a folder the order does not name", "A", null, { folderId: "new", position: 0 }, { root: ["B", "C"], folders: { f: ["X", "Y"], g: ["Z"], new: ["A"] } }],
  ] as const)("%s", (_name, pageId, source, destination, expected) => {
    expect(movePageBetweenContainers(order, pageId, source, destination)).toEqual(expected);
  });

  test("every copy leaves the top level, only the first leaves a folder", () => {
    const doubled = { root: ["A", "B", "A"], folders: { f: ["X", "X"] } };
    expect(movePageBetweenContainers(doubled, "A", null, { folderId: "f", position: 0 }).root).toEqual(["B"]);
    expect(movePageBetweenContainers(doubled, "X", "f", { folderId: null, position: 0 }).folders.f).toEqual(["X"]);
  });
});

test("the move-to menu appends to the end of the destination", () => {
  expect(appendPageToContainer(order, "A", null, "f")).toEqual({ root: ["B", "C"], folders: { f: ["X", "Y", "A"], g: ["Z"] } });
  expect(appendPageToContainer(order, "Y", "f", null)).toEqual({ root: ["A", "B", "C", "Y"], folders: { f: ["X"], g: ["Z"] } });
});

describe("drop destinations", () => {
  const folderLength = (id: string) => (id === "f" ? 2 : 0);
  test.each([
    ["folder:f", { folderId: "f", position: 2 }],
    ["folder:g", { folderId: "g", position: 0 }],
    ["slot:root:3", { folderId: null, position: 3 }],
    ["slot:folder:f:1", { folderId: "f", position: 1 }],
    ["folder:", null],
    ["folder-empty:f", null],
    ["slot:root:-1", null],
    ["trash", null],
  ])("%s", (id, expected) => {
    expect(resolveDropDestination(id, folderLength)).toEqual(expected);
  });
});
