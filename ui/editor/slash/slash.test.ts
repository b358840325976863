import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, test, vi } from "vitest";
import { createTestEditor, destroyTestEditor, outline, pressKey, setCaret, textPos, typeText } from "../testing/editorHarness";
import { runSlashItem } from "./slashActions";
import { filterSlashItems } from "./slashItems";
import { MATCH_WINDOW, matchSlashInRun } from "./slashMatch";
import { placeSlashMenu } from "./slashMenuPlacement";
import { slashHintPosition } from "./slashHint";
import { slashCommandsKey } from "./slashCommands";

const t = (text: string) => ({ type: "text", text });
const para = (text = "") => ({ type: "paragraph", content: text ? [t(text)] : [] });
const page = (...body: unknown[]) => ({ type: "doc", content: [{ type: "title", content: [t("Page")] }, ...body] });

describe("the trigger match", () => {
  test.each([
    ["/", ""],
    ["/head", "head"],
    ["and /tab", "tab"],
    ["/heading 2", "heading 2"],
    ["a /b /c", "c"],
    ["and/or", null],
    ["x/", null],
    ["/ ", null],
    ["/\u00a0x", null],
    ["", null],
    ["no slash", null],
    ["/a\u00a0/b", null],
  ])("%j matches the query %j", (run, query) => {
    expect(matchSlashInRun(run)?.query ?? null).toBe(query);
  });

  test("only the last 2,000 characters of a long run are searched", () => {
    const filler = "x".repeat(MATCH_WINDOW - 3);
    expect(matchSlashInRun(`/${filler}abc`)).toBeNull();
    expect(matchSlashInRun(`/${filler}ab`)?.start).toBe(0);
    expect(matchSlashInRun(`${"y".repeat(3000)} /tab`)).toMatchObject({ start: 3001, query: "tab" });
  });
});

describe("the alias filter", () => {
  const labels = (query: string) => filterSlashItems(query, true).map((item) => item.label);
  test.each([
    ["", 13],
    ["   ", 13],
  ])("%j lists every item", (query, count) => {
    expect(labels(query)).toHaveLength(count);
  });
  test("leaves the image item out while image figures cannot be inserted", () => {
    expect(filterSlashItems("", false).map((item) => item.id)).not.toContain("image");
    expect(filterSlashItems("pic", false)).toEqual([]);
  });
  test.each([
    ["h", ["Heading 1", "Heading 2", "Heading 3", "Divider"]],
    ["heading 2", ["Heading 2"]],
    ["HR", ["Divider"]],
    ["to-do", ["To-do list"]],
    ["list", []],
    ["bullet list", ["Bulleted list"]],
    ["pic", ["Image"]],
    ["x", []],
  ])("%j lists %j", (query, expected) => {
    expect(labels(query)).toEqual(expected);
  });
});

describe("placement", () => {
  const viewport = { width: 1000, height: 800 };
  const menu = { width: 200, height: 221 };
  test("below the caret when there is room, above near the bottom edge, and the side is kept", () => {
    expect(placeSlashMenu({ left: 100, top: 100, bottom: 120 }, menu, viewport, null)).toMatchObject({ side: "below", top: 130, left: 100 });
    const above = placeSlashMenu({ left: 100, top: 700, bottom: 720 }, menu, viewport, null);
    expect(above).toMatchObject({ side: "above", top: 700 - 221 - 10 });
    expect(placeSlashMenu({ left: 100, top: 760, bottom: 780 }, menu, viewport, "below").side).toBe("below");
  });
  test("clamped to 12 px inside the window, heights within their bounds", () => {
    const placed = placeSlashMenu({ left: 950, top: 40, bottom: 60 }, menu, { width: 1000, height: 200 }, null);
    expect(placed.left).toBe(1000 - 200 - 12);
    expect(placed.maxHeight).toBe(120);
    expect(placed.scrollMaxHeight).toBe(112);
  });
});

let editor: Editor | null = null;
afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = null;
  document.querySelectorAll(".slash-menu").forEach((menu) => menu.remove());
});

function openAt(body: unknown[], text: string, offset = 0): Editor {
  editor = createTestEditor(page(...body));
  setCaret(editor, textPos(editor.state.doc, text, offset));
  return editor;
}

const menuLabels = () => Array.from(document.querySelectorAll(".slash-menu-item-label")).map((el) => el.textContent);
const active = (e: Editor) => slashCommandsKey.getState(e.state)?.active ?? false;

describe("the menu in the editor", () => {
  test("a slash at the start of a paragraph lists every item it can run (thirteen), in three groups", () => {
    const e = openAt([para("x")], "x");
    typeText(e, "/");
    expect(active(e)).toBe(true);
    expect(menuLabels()).toHaveLength(13);
    expect(document.querySelectorAll(".slash-menu-divider")).toHaveLength(2);
    expect(document.body.classList.contains("slash-menu-open")).toBe(true);
    const listbox = document.querySelector(".slash-menu-scroll")!;
    expect(listbox.getAttribute("role")).toBe("listbox");
    expect(listbox.getAttribute("aria-activedescendant")).toBe(`${listbox.id}-option-0`);
  });

  test.each([
    ["in the title", [para("x")], "Page", 4],
    ["after a letter", [para("and")], "and", 3],
  ])("no menu opens %s", (_where, body, text, offset) => {
    const e = openAt(body, text, offset);
    typeText(e, "/");
    expect(active(e)).toBe(false);
    expect(document.querySelector(".slash-menu")).toBeNull();
  });

  test("no menu opens in a table cell", () => {
    editor = createTestEditor(
      page({ type: "table", content: [{ type: "tableRow", content: [{ type: "tableCell", content: [para("c")] }] }] }),
    );
    setCaret(editor, textPos(editor.state.doc, "c", 1));
    typeText(editor, "/");
    expect(active(editor)).toBe(false);
  });

  test("x shows the empty message, x y closes, and a slash and space closes leaving the text", async () => {
    const e = openAt([para("")], "Page", 4);
    setCaret(e, e.state.doc.child(0).nodeSize + 1);
    typeText(e, "/x");
    expect(document.querySelector(".slash-menu-empty")?.textContent).toBe("No commands found");
    typeText(e, " y");
    // The menu closes in a timer of its own, which a loaded machine can run after a short wait.
    await vi.waitFor(() => expect(active(e)).toBe(false));
    expect(outline(e)[1]).toBe("paragraph:/x y");
  });

  test("ArrowUp from the first item wraps to the last; Escape closes and the next change reopens", () => {
    const e = openAt([para("x")], "x", 1);
    typeText(e, " /");
    pressKey(e, "ArrowUp");
    expect(document.querySelector(".slash-menu-item.active .slash-menu-item-label")?.textContent).toBe("Image");
    pressKey(e, "Escape");
    expect(active(e)).toBe(false);
    expect(document.querySelector(".slash-menu")).toBeNull();
    typeText(e, "t");
    expect(active(e)).toBe(true);
    expect(menuLabels()).toEqual(["Text", "To-do list", "Table"]);
  });

  test("/tab and Enter replace the typed text by a 3 × 3 table with a header row", () => {
    const e = openAt([para("")], "Page", 4);
    setCaret(e, e.state.doc.child(0).nodeSize + 1);
    typeText(e, "/tab");
    pressKey(e, "Enter");
    expect(active(e)).toBe(false);
    const table = e.state.doc.child(1);
    expect(table.type.name).toBe("table");
    expect(table.childCount).toBe(3);
    expect(table.firstChild!.childCount).toBe(3);
    expect(table.firstChild!.firstChild!.type.name).toBe("tableHeader");
    expect(table.child(1).firstChild!.type.name).toBe("tableCell");
    expect(e.state.doc.textContent).not.toContain("/tab");
  });

  test.each([
    ["h2", "heading:Notes"],
    ["quote", "blockquote:Notes"],
    ["bullet", "bulletList:Notes"],
    ["roman", "orderedList:Notes"],
  ])("/%s turns the block into %s", (query, expected) => {
    const e = openAt([para("Notes")], "Notes", 5);
    typeText(e, ` /${query}`);
    pressKey(e, "Enter");
    expect(outline(e)[1]).toBe(expected.replace("Notes", "Notes "));
  });

  test("the image item removes the typed text and asks the host for images", () => {
    const e = openAt([para("/img")], "Page", 4);
    const start = e.state.doc.child(0).nodeSize + 1;
    const listener = vi.fn();
    window.addEventListener("velmor:insert-image", listener);
    runSlashItem(e, "image", { from: start, to: start + 4 });
    window.removeEventListener("velmor:insert-image", listener);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(outline(e)[1]).toBe("paragraph:");
  });

  test("choosing Numbered list inside a lettered list only removes the typed text", () => {
    const lettered = { type: "orderedList", attrs: { type: "a" }, content: [{ type: "listItem", content: [para("one")] }] };
    const e = openAt([lettered], "one", 3);
    typeText(e, " /numbered");
    pressKey(e, "Enter");
    const list = e.state.doc.child(1);
    expect(list.attrs.type).toBe("a");
    expect(list.textContent).toBe("one ");
  });

  test("Roman list in the middle of a numbered list makes the middle and last items roman", () => {
    const item = (text: string) => ({ type: "listItem", content: [para(text)] });
    const e = openAt([{ type: "orderedList", content: [item("one"), item("two"), item("three")] }], "two", 3);
    typeText(e, " /roman");
    pressKey(e, "Enter");
    const lists: Array<[unknown, string]> = [];
    e.state.doc.forEach((node) => {
      if (node.type.name === "orderedList") lists.push([node.attrs.type, node.textContent]);
    });
    expect(lists).toEqual([
      [null, "one"],
      ["i", "two three"],
    ]);
  });
});

describe("the slash hint", () => {
  test.each([
    ["an empty paragraph", [para("")], true],
    ["a paragraph holding a space", [para(" ")], false],
    ["an empty heading", [{ type: "heading", attrs: { level: 2 } }], false],
    ["an empty list item", [{ type: "bulletList", content: [{ type: "listItem", content: [para("")] }] }], false],
  ])("%s shows the hint: %s", (_name, body, shown) => {
    editor = createTestEditor(page(...body));
    const first = editor.state.doc.child(0).nodeSize;
    const inside = body[0] && (body[0] as { type: string }).type === "bulletList" ? first + 3 : first + 1;
    setCaret(editor, inside);
    expect(slashHintPosition(editor.state) !== null).toBe(shown);
    expect(editor.view.dom.querySelector(".slash-hint") !== null).toBe(shown);
    if (shown) expect(editor.view.dom.querySelector(".slash-hint-text")?.textContent).toBe("Type / for slash commands...");
  });
});
