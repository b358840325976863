import { describe, expect, test } from "vitest";
import type { EditorContextMenuRequest } from "../component/types";
import { contextMenuEntries, placeContextMenu, placeSubmenu, type ContextMenuEntry } from "./contextMenuItems";

const base: EditorContextMenuRequest = {
  x: 10,
  y: 10,
  hasSelection: false,
  readOnly: false,
  inTable: false,
  imageFigurePos: null,
  imageFigureCropped: false,
  insertionFallback: "selection",
  spellContext: null,
};

/** Labels with "-" for dividers, and "(off)" after a disabled item. */
function shown(entries: ContextMenuEntry[]): string[] {
  return entries.map((entry) => (entry.type === "divider" ? "-" : entry.enabled ? entry.label : `${entry.label} (off)`));
}

const spell = { word: "helo", from: 3, to: 7, suggestions: ["hello", "help"] };
const caps = (imageActions = true, can = (_id: string) => true) => ({ imageActions, canRunTableAction: can });

describe("which items the menu shows", () => {
  test.each<[string, Partial<EditorContextMenuRequest>, string[]]>([
    ["a misspelt word", { spellContext: spell }, ["hello", "help", "-", 'Ignore "helo"', "Add to dictionary", "Disable spell-check", "-", "Cut (off)", "Copy (off)", "Paste"]],
    ["a misspelt word without suggestions", { spellContext: { ...spell, suggestions: [] } }, ["No suggestions (off)", "-", 'Ignore "helo"', "Add to dictionary", "Disable spell-check", "-", "Cut (off)", "Copy (off)", "Paste"]],
    ["read-only", { readOnly: true, hasSelection: true, spellContext: spell }, ["Cut (off)", "Copy", "Paste (off)"]],
    ["text with a selection", { hasSelection: true }, ["Cut", "Copy", "Paste", "-", "Page width", "-", "Insert image…"]],
    ["a figure", { imageFigurePos: 5, hasSelection: true }, ["Cut", "Copy", "Paste", "-", "Page width", "-", "Crop image…", "Replace image…", "Delete image"]],
    ["a cropped figure", { imageFigurePos: 5, imageFigureCropped: true, hasSelection: true }, ["Cut", "Copy", "Paste", "-", "Page width", "-", "Crop image…", "Replace image…", "Reset crop", "Delete image"]],
    ["a table", { inTable: true }, ["Cut (off)", "Copy (off)", "Paste", "-", "Page width", "-", "Add row below", "Add column right", "Delete row", "Delete column", "Delete table"]],
  ])("for %s", (_name, request, expected) => {
    expect(shown(contextMenuEntries({ ...base, ...request }, caps()))).toEqual(expected);
  });

  test("table items follow whether their action can run; image items hide without the image actions", () => {
    const entries = contextMenuEntries({ ...base, inTable: true }, caps(false, (id) => id !== "table.add-column-after"));
    expect(shown(entries)).toContain("Add column right (off)");
    expect(shown(contextMenuEntries(base, caps(false)))).toEqual(["Cut (off)", "Copy (off)", "Paste", "-", "Page width"]);
    expect(shown(contextMenuEntries({ ...base, imageFigurePos: 3 }, caps(false)))).not.toContain("Delete image");
  });
});

describe("menu placement", () => {
  const viewport = { width: 800, height: 600 };
  test.each([
    [100, 100, { left: 100, top: 100 }],
    [790, 100, { left: 800 - 220 - 8, top: 100 }],
    [100, 590, { left: 100, top: 590 - 300 }],
    [2, 2, { left: 8, top: 8 }],
  ])("a press at (%i, %i) places a 220 × 300 menu at %j", (x, y, expected) => {
    expect(placeContextMenu(x, y, { width: 220, height: 300 }, viewport)).toEqual(expected);
  });

  test("the submenu opens to the right, or to the left when there is no room", () => {
    expect(placeSubmenu({ left: 100, right: 300, top: 50 }, { width: 150, height: 120 }, viewport)).toEqual({ left: 304, top: 46 });
    expect(placeSubmenu({ left: 500, right: 700, top: 50 }, { width: 150, height: 120 }, viewport)).toEqual({ left: 346, top: 46 });
  });
});
