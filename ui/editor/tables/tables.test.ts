import type { Editor, JSONContent } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { CellSelection } from "@tiptap/pm/tables";
import { afterEach, describe, expect, test, vi } from "vitest";
import { createTestEditor, destroyTestEditor, outline, pressKey, setCaret, textPos, typeText } from "../testing/editorHarness";
import { completesBlockShortcut } from "./tableKeys";
import { fullTableHighlight } from "./tableBehavior";
import { canRunTableAction, maxTableColumns, runTableAction } from "./tableActions";
import { commitColumnWidths, previewWidths } from "./resizeMath";
import { columnWidthsOf } from "./columnWidths";
import { Editor as TipTapEditor } from "@tiptap/core";
import { createEditorExtensions } from "../extensions/createEditorExtensions";
import { normalizeDocument } from "../document/normalizeDocument";

const t = (text: string) => ({ type: "text", text });
const cell = (text: string, type = "tableCell", attrs?: Record<string, unknown>) => ({
  type,
  ...(attrs ? { attrs } : {}),
  content: [{ type: "paragraph", content: text ? [t(text)] : [] }],
});
const grid = (rows: string[][], header = false) => ({
  type: "table",
  content: rows.map((row, index) => ({
    type: "tableRow",
    content: row.map((text) => cell(text, header && index === 0 ? "tableHeader" : "tableCell")),
  })),
});
const page = (...body: unknown[]) => ({ type: "doc", content: [{ type: "title", content: [t("Page")] }, ...body] });
const para = (text: string) => ({ type: "paragraph", content: text ? [t(text)] : [] });

const A3 = [
  ["a1", "b1", "c1"],
  ["a2", "b2", "c2"],
  ["a3", "b3", "c3"],
];

let editor: Editor | null = null;
afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = null;
});

function open(...body: unknown[]): Editor {
  editor = createTestEditor(page(...body));
  return editor;
}

/** The text of the cell holding the caret (or the head cell of a cell selection). */
function caretCell(e: Editor): string {
  const { selection } = e.state;
  const $pos = selection instanceof CellSelection ? selection.$headCell : selection.$head;
  for (let depth = $pos.depth; depth > 0; depth -= 1) {
    const node = $pos.node(depth);
    if (node.type.spec.tableRole === "cell" || node.type.spec.tableRole === "header_cell") return node.textContent;
  }
  if (selection instanceof CellSelection) return selection.$headCell.nodeAfter!.textContent;
  return "(outside)";
}

function rowsOf(e: Editor): string[][] {
  const rows: string[][] = [];
  e.state.doc.descendants((node) => {
    if (node.type.name === "tableRow") {
      rows.push([]);
      node.forEach((c) => rows[rows.length - 1].push(c.textContent));
      return false;
    }
    return true;
  });
  return rows;
}

describe("the stored form of tables", () => {
  test("a stored table round-trips exactly, every cell attribute in the stored order", () => {
    const attrs = (colwidth: number[] | null) => ({ dir: null, colspan: 1, rowspan: 1, colwidth });
    const stored = {
      type: "table",
      attrs: { blockId: "blk_00000000000000000000000000000001" },
      content: [
        {
          type: "tableRow",
          content: [
            { type: "tableHeader", attrs: attrs([120]), content: [{ type: "paragraph", attrs: { indent: 0, dir: null, blockId: "blk_00000000000000000000000000000002" }, content: [t("x")] }] },
            { type: "tableHeader", attrs: attrs(null), content: [{ type: "paragraph", attrs: { indent: 0, dir: null, blockId: "blk_00000000000000000000000000000003" } }] },
          ],
        },
      ],
    };
    const e = open(stored, para("end"));
    expect(e.isEditable).toBe(true);
    const table = e.getJSON().content![1] as JSONContent;
    expect(table).toEqual(stored);
    expect(Object.keys(table.content![0].content![0].attrs!)).toEqual(["dir", "colspan", "rowspan", "colwidth"]);
  });

  test("a stored table without rows is shown as it is and the page stays editable", () => {
    const e = open({ type: "table", content: [] }, para("after"));
    setCaret(e, textPos(e.state.doc, "after", 5));
    typeText(e, "!");
    expect(outline(e)).toEqual(["title:Page", "table:", "paragraph:after!"]);
  });

  test("a document ending with a table gets a paragraph after it", () => {
    const e = open(grid([["a"]]));
    expect(outline(e)).toEqual(["title:Page", "table:a", "paragraph:"]);
  });

  test.each([
    [[40], [80]],
    [[200], [200]],
    [null, [80]],
  ])("a stored colwidth of %j shows the column at %j px", (colwidth, widths) => {
    const e = open({ type: "table", content: [{ type: "tableRow", content: [cell("a", "tableCell", { colwidth })] }] });
    expect(columnWidthsOf(e.state.doc.child(1))).toEqual(widths);
  });
});

describe("the drawn width of tables", () => {
  // Every column is drawn at its stored width, 80 px where none is stored; the table is their sum.
  test.each([
    ["never resized", [null, null, null], { cols: ["80px", "80px", "80px"], width: "240px" }],
    ["resized", [[100], [200], [40]], { cols: ["100px", "200px", "80px"], width: "380px" }],
    ["a column added after resizing", [[120], null, [90]], { cols: ["120px", "80px", "90px"], width: "290px" }],
    ["a zero entry", [[0], [150], [150]], { cols: ["80px", "150px", "150px"], width: "380px" }],
  ])("%s: columns %j", (_case, colwidths, expected) => {
    const table = { type: "table", content: [{ type: "tableRow", content: colwidths.map((colwidth, i) => cell(`c${i}`, "tableCell", { colwidth })) }] };
    // The table view of an editable editor, and the stock rendering of a read-only one.
    for (const editable of [true, false]) {
      const element = document.body.appendChild(document.createElement("div"));
      const e = new TipTapEditor({ element, extensions: createEditorExtensions(), content: normalizeDocument(page(table)) as JSONContent, editable, injectCSS: false });
      const dom = e.view.dom.querySelector("table") as HTMLTableElement;
      const cols = Array.from(dom.querySelectorAll("col"), (col) => (col as HTMLElement).style.width);
      const drawn = { cols, width: dom.style.width };
      destroyTestEditor(e);
      expect(drawn, editable ? "editable" : "read-only").toEqual(expected);
    }
  });
});

describe("drawing a page", () => {
  // A node view that only a plugin knows would reach the editor after its first drawing, and
  // every block of the page would be drawn a second time.
  test("an editable editor draws each block once, tables through their view", () => {
    const element = document.body.appendChild(document.createElement("div"));
    const created = vi.spyOn(document, "createElement");
    try {
      const content = normalizeDocument(page(para("one"), grid([["a", "b"]]), para("two"))) as JSONContent;
      editor = new TipTapEditor({ element, extensions: createEditorExtensions(), content, injectCSS: false });
      const drawn = (tag: string) => created.mock.calls.filter(([name]) => name === tag).length;
      expect([drawn("table"), drawn("p")]).toEqual([1, 4]);
      expect(editor.view.dom.querySelector(".tableScrollContainer > table")).not.toBeNull();
    } finally {
      created.mockRestore();
    }
  });
});

describe("table keys", () => {
  test("Tab walks the cells and adds a row from the last one; Shift-Tab stops at the first", () => {
    const e = open(grid(A3));
    setCaret(e, textPos(e.state.doc, "a1"));
    pressKey(e, "Tab");
    expect(caretCell(e)).toBe("b1");
    setCaret(e, textPos(e.state.doc, "c3", 2));
    pressKey(e, "Tab");
    expect(rowsOf(e)).toHaveLength(4);
    expect(rowsOf(e)[3]).toEqual(["", "", ""]);
    const { $head } = e.state.selection;
    expect($head.node($head.depth - 1).type.name).toBe("tableCell");
    expect($head.index($head.depth - 2)).toBe(0);
    setCaret(e, textPos(e.state.doc, "a1"));
    const event = pressKey(e, "Shift-Tab");
    expect(event.defaultPrevented).toBe(true);
    expect(caretCell(e)).toBe("a1");
  });

  test("Enter moves down a column, adds a row from the last, and never splits a cell", () => {
    const e = open(grid(A3));
    setCaret(e, textPos(e.state.doc, "b1", 1));
    pressKey(e, "Enter");
    expect(caretCell(e)).toBe("b2");
    expect(e.state.selection.$head.parentOffset).toBe(0);
    setCaret(e, textPos(e.state.doc, "b3", 1));
    pressKey(e, "Enter");
    expect(rowsOf(e)).toHaveLength(4);
    expect(rowsOf(e)[2]).toEqual(["a3", "b3", "c3"]);
    pressKey(e, "Shift-Enter");
    const lastRow = e.state.doc.child(1).lastChild!;
    expect(lastRow.child(1).firstChild!.firstChild?.type.name).toBe("hardBreak");
  });

  test("Mod-a selects the cell's text, then every cell with the filled highlight", () => {
    const e = open(grid(A3));
    setCaret(e, textPos(e.state.doc, "b2", 1));
    pressKey(e, "Mod-a");
    expect(e.state.doc.textBetween(e.state.selection.from, e.state.selection.to)).toBe("b2");
    pressKey(e, "Mod-a");
    const selection = e.state.selection as CellSelection;
    expect(selection).toBeInstanceOf(CellSelection);
    expect(selection.isRowSelection() && selection.isColSelection()).toBe(true);
    expect(fullTableHighlight(e.state)).toBe(true);
    setCaret(e, textPos(e.state.doc, "a1"));
    expect(fullTableHighlight(e.state)).toBe(false);
  });

  test("Escape widens from the caret to the cell, every cell, then the table", () => {
    const e = open(grid(A3));
    setCaret(e, textPos(e.state.doc, "b2", 1));
    pressKey(e, "Escape");
    const single = e.state.selection as CellSelection;
    expect(single).toBeInstanceOf(CellSelection);
    expect(single.$anchorCell.pos).toBe(single.$headCell.pos);
    pressKey(e, "Escape");
    expect((e.state.selection as CellSelection).isRowSelection()).toBe(true);
    expect((e.state.selection as CellSelection).isColSelection()).toBe(true);
    pressKey(e, "Escape");
    expect(e.state.selection).toBeInstanceOf(NodeSelection);
    expect((e.state.selection as NodeSelection).node.type.name).toBe("table");
  });

  test("Backspace on a row with text empties it, then deletes it", () => {
    const e = open(grid(A3));
    const rowStart = textPos(e.state.doc, "a2") - 2;
    const rowEnd = textPos(e.state.doc, "c2") - 2;
    e.view.dispatch(e.state.tr.setSelection(CellSelection.create(e.state.doc, rowStart, rowEnd)));
    pressKey(e, "Backspace");
    expect(rowsOf(e)).toEqual([["a1", "b1", "c1"], ["", "", ""], ["a3", "b3", "c3"]]);
    expect(e.state.selection).toBeInstanceOf(CellSelection);
    pressKey(e, "Backspace");
    expect(rowsOf(e)).toEqual([["a1", "b1", "c1"], ["a3", "b3", "c3"]]);
  });

  test("Delete on a selected table empties it, then removes it; Delete above a table selects it", () => {
    const e = open(para("above"), grid([["x", "y"]]));
    setCaret(e, textPos(e.state.doc, "above", 5));
    pressKey(e, "Delete");
    expect((e.state.selection as NodeSelection).node?.type.name).toBe("table");
    pressKey(e, "Delete");
    expect(rowsOf(e)).toEqual([["", ""]]);
    expect((e.state.selection as NodeSelection).node?.type.name).toBe("table");
    pressKey(e, "Delete");
    expect(outline(e)).toEqual(["title:Page", "paragraph:above", "paragraph:"]);
  });

  test("Backspace below a table selects it instead of joining", () => {
    const e = open(grid([["x"]]), para("below"));
    setCaret(e, textPos(e.state.doc, "below"));
    pressKey(e, "Backspace");
    expect((e.state.selection as NodeSelection).node?.type.name).toBe("table");
  });

  test("ArrowDown at the end of the paragraph above a table jumps past it", () => {
    const e = open(para("above"), grid([["x"]]), para("after"));
    setCaret(e, textPos(e.state.doc, "above", 5));
    pressKey(e, "ArrowDown");
    expect(e.state.selection.$head.parent.textContent).toBe("after");
    pressKey(e, "ArrowUp");
    expect(e.state.selection.$head.parent.textContent).toBe("above");
  });

  test("ArrowRight at the end of a cell's text goes to the next cell; a one-cell selection moves", () => {
    const e = open(grid(A3));
    setCaret(e, textPos(e.state.doc, "a1", 2));
    pressKey(e, "ArrowRight");
    expect(caretCell(e)).toBe("b1");
    pressKey(e, "Escape");
    pressKey(e, "ArrowDown");
    expect(caretCell(e)).toBe("b2");
    expect(e.state.selection).toBeInstanceOf(CellSelection);
  });

  test.each([
    ["# ", true],
    ["### ", true],
    ["#### ", false],
    ["---", true],
    ["*** ", true],
    ["___ ", true],
    ["  > ", true],
    ["a. ", true],
    ["iv. ", true],
    ["ab. ", false],
    ["hello", false],
  ])("typing %j in a cell completes a block shortcut: %s", (text, expected) => {
    expect(completesBlockShortcut(text.slice(0, -1), text.slice(-1))).toBe(expected);
  });

  test.each(["# ", "a. ", "> "])("%j typed in a cell stays text", (typed) => {
    const e = open(grid([["", ""]]));
    setCaret(e, e.state.doc.child(0).nodeSize + 4);
    typeText(e, typed);
    expect(rowsOf(e)[0][0]).toBe(typed);
    expect(e.state.doc.child(1).firstChild!.firstChild!.firstChild!.type.name).toBe("paragraph");
  });
});

describe("table actions and the column cap", () => {
  test.each([
    [640, 7],
    [760, 9],
    [960, 11],
    [null, 9],
    [0, 9],
    [50, 1],
  ])("a surface %s px wide allows %i columns", (width, columns) => {
    expect(maxTableColumns(width)).toBe(columns);
  });

  test("add-column-after stops at the cap; rows are not capped", () => {
    const e = open(grid([Array.from({ length: 8 }, (_, i) => `c${i}`)]));
    setCaret(e, textPos(e.state.doc, "c0"));
    expect(canRunTableAction(e, "table.add-column-after")).toBe(true);
    expect(runTableAction(e, "table.add-column-after")).toBe(true);
    expect(rowsOf(e)[0]).toHaveLength(9);
    expect(canRunTableAction(e, "table.add-column-after")).toBe(false);
    expect(runTableAction(e, "table.add-column-before")).toBe(false);
    expect(runTableAction(e, "table.add-row-after")).toBe(true);
    expect(caretCell(e)).toBe("c0");
    expect(runTableAction(e, "table.nope")).toBe(false);
  });

  test("delete actions remove the row, the column and the table", () => {
    const e = open(grid(A3));
    setCaret(e, textPos(e.state.doc, "b2"));
    expect(runTableAction(e, "table.delete-row")).toBe(true);
    expect(rowsOf(e)).toEqual([["a1", "b1", "c1"], ["a3", "b3", "c3"]]);
    setCaret(e, textPos(e.state.doc, "b1"));
    expect(runTableAction(e, "table.delete-column")).toBe(true);
    expect(rowsOf(e)).toEqual([["a1", "c1"], ["a3", "c3"]]);
    setCaret(e, textPos(e.state.doc, "a1"));
    expect(runTableAction(e, "table.delete-table")).toBe(true);
    expect(rowsOf(e)).toEqual([]);
  });
});

describe("resizing", () => {
  // Only the target column changes; the others keep their widths, so the table grows or shrinks.
  test.each([
    ["dragged right 50 px", [80, 80, 80], 1, 50, [80, 130, 80]],
    ["dragged left 50 px", [200, 200, 200], 0, -50, [150, 200, 200]],
    ["the last column dragged right", [201, 201, 201], 2, 120, [201, 201, 321]],
    ["dragged below the minimum", [80, 200, 80], 1, -300, [80, 80, 80]],
    ["a stored width under the minimum", [40.4, 120.6], 0, 10, [90, 121]],
    ["a fraction of a pixel", [100, 100], 1, -19.6, [100, 80]],
    ["pressed without a move", [201, 201, 201], 0, 0, [201, 201, 201]],
    ["pressed without a move, never resized", [80, 80, 80], 2, 0, [80, 80, 80]],
  ])("%s: from %j, column %i moved by %i px gives %j", (_case, start, col, dx, expected) => {
    const widths = previewWidths(start, col, dx, 80);
    expect(widths).toEqual(expected);
  });

  test("the release writes every cell's colwidth in one undoable change", () => {
    const e = open({
      type: "table",
      content: [
        { type: "tableRow", content: [cell("a", "tableCell", { colspan: 2 }), cell("c")] },
        { type: "tableRow", content: [cell("d"), cell("e"), cell("f")] },
      ],
    });
    e.view.dispatch(commitColumnWidths(e.state.tr, e.state.doc.child(0).nodeSize, [130.4, 80, 95]));
    const widths = () => {
      const rows: unknown[][] = [];
      e.state.doc.child(1).forEach((row) => rows.push(Array.from({ length: row.childCount }, (_, i) => row.child(i).attrs.colwidth)));
      return rows;
    };
    expect(widths()).toEqual([[[130, 80], [95]], [[130], [80], [95]]]);
    pressKey(e, "Mod-z");
    expect(widths()).toEqual([[null, null], [null, null, null]]);
  });
});

describe("copy and cut in a cell", () => {
  function clipboardEvent(type: "copy" | "cut") {
    const data = new Map<string, string>();
    const event = new Event(type, { bubbles: true, cancelable: true }) as ClipboardEvent;
    Object.defineProperty(event, "clipboardData", {
      value: { setData: (k: string, v: string) => data.set(k, v), clearData: () => data.clear(), getData: (k: string) => data.get(k) ?? "" },
    });
    return { event, data };
  }

  test("with an empty caret, copy takes the cell's text only and cut also empties the cell", () => {
    const e = open(grid([["Total", "x"]]));
    setCaret(e, textPos(e.state.doc, "Total", 2));
    const copy = clipboardEvent("copy");
    e.view.dom.dispatchEvent(copy.event);
    expect(copy.event.defaultPrevented).toBe(true);
    expect([...copy.data.entries()]).toEqual([["text/plain", "Total"]]);
    const cut = clipboardEvent("cut");
    e.view.dom.dispatchEvent(cut.event);
    expect(cut.data.get("text/plain")).toBe("Total");
    expect(rowsOf(e)).toEqual([["", "x"]]);
  });
});
