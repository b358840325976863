import { describe, expect, it } from "vitest";
import { applyPageMetadata, applyPageMetadataBatch, mergeListedPages, orderSharingPageIds, mergeListedSummary, samePageOrder } from "./listEquality";
import { conflictCopyBaseTitle, nextConflictCopyTitle } from "./conflictTitles";

const summary = (id: string, title: string, updatedAt = "2024-01-02T00:00:00Z") => ({
  id,
  title,
  folderId: null,
  createdAt: "2024-01-01T00:00:00Z",
  updatedAt,
});

describe("list refresh", () => {
  it.each([
    ["keeps a known title when the listed page is not newer", summary("a", "Plan"), summary("a", ""), "Plan"],
    ["keeps a known title for the same time in another form", summary("a", "Plan"), summary("a", " ", "2024-01-02T00:00:00.000Z"), "Plan"],
    ["takes a blank title from a newer listing", summary("a", "Plan"), summary("a", "", "2024-01-03T00:00:00Z"), ""],
    ["takes a listed title", summary("a", "Plan"), summary("a", "New"), "New"],
    ["has nothing to keep for a new page", undefined, summary("a", ""), ""],
  ])("%s", (_name, previous, listed, title) => {
    expect(mergeListedSummary(previous, listed).title).toBe(title);
  });

  it("keeps the previous objects when a refresh finds nothing new", () => {
    const previous = [summary("a", "A"), summary("b", "B")];
    expect(mergeListedPages(previous, [summary("a", "A"), summary("b", "B")])).toBe(previous);
    const changed = mergeListedPages(previous, [summary("a", "A"), summary("b", "B2")]);
    expect(changed).not.toBe(previous);
    expect(changed[0]).toBe(previous[0]);
    expect(changed[1].title).toBe("B2");
  });

  it("compares orders by value, folder keys in any order", () => {
    const a = { root: ["x", "y"], folders: { F: ["1"], G: [] } };
    expect(samePageOrder(a, { root: ["x", "y"], folders: { G: [], F: ["1"] } })).toBe(true);
    expect(samePageOrder(a, { root: ["y", "x"], folders: { F: ["1"], G: [] } })).toBe(false);
    expect(samePageOrder(a, { root: ["x", "y"], folders: { F: ["1"] } })).toBe(false);
  });

  it("applies metadata only when it changes something", () => {
    const pages = [summary("a", ""), summary("b", "B")];
    expect(applyPageMetadata(pages, summary("b", "B"))).toBe(pages);
    expect(applyPageMetadata(pages, summary("zz", "Z"))).toBe(pages);
    const next = applyPageMetadata(pages, summary("a", "Hydrated"));
    expect(next[0].title).toBe("Hydrated");
    expect(next[1]).toBe(pages[1]);
  });

  it("keeps an order's ids and their places when it shares the pages' id strings", () => {
    const pages = [summary("a", "A"), summary("b", "B")];
    const order = { root: ["b", "gone", "a"], folders: { F: ["a"], G: [] } };
    const shared = orderSharingPageIds(order, pages);
    expect(shared).toEqual(order);
    expect(shared.folders.G).toEqual([]);
  });

  it("applies a batch of metadata in one pass, as the events one by one would", () => {
    const pages = [summary("a", ""), summary("b", "B"), summary("c", "")];
    const events = [summary("c", "C1"), summary("zz", "Z"), summary("b", "B"), summary("c", "C2"), summary("a", "A")];
    const oneByOne = events.reduce(applyPageMetadata, pages);
    const batch = applyPageMetadataBatch(pages, new Map(events.map((e) => [e.id, e])));
    expect(batch).toEqual(oneByOne);
    expect(batch.map((p) => p.title)).toEqual(["A", "B", "C2"]);
    expect(batch[1]).toBe(pages[1]);
    expect(applyPageMetadataBatch(pages, new Map([["b", summary("b", "B")]]))).toBe(pages);
    expect(applyPageMetadataBatch(pages, new Map())).toBe(pages);
  });
});

describe("conflict copy titles", () => {
  it.each([
    ["Plan", "Plan"],
    ["  ", "Untitled"],
    ["Plan (2) (conflict copy)", "Plan"],
    ["Plan (Conflict Copy 3)", "Plan"],
    ["Plan (conflict copy)(7)", "Plan (conflict copy)"],
    ["(conflict copy)", "Untitled"],
  ])("base of %j is %j", (title, base) => expect(conflictCopyBaseTitle(title)).toBe(base));

  it("takes the first free copy name", () => {
    expect(nextConflictCopyTitle("Plan (2) (conflict copy)", new Set(["Plan (conflict copy)"]))).toBe("Plan (conflict copy 2)");
    expect(nextConflictCopyTitle("", new Set())).toBe("Untitled (conflict copy)");
    expect(nextConflictCopyTitle("", new Set(["Untitled (conflict copy)", "Untitled (conflict copy 2)"]))).toBe("Untitled (conflict copy 3)");
  });
});
