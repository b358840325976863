import type { Editor } from "@tiptap/core";
import { Fragment, Slice } from "@tiptap/pm/model";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, test } from "vitest";
import { createTestEditor, destroyTestEditor, outline, pressKey, setCaret, textPos, typeText } from "../testing/editorHarness";
import { FROM_BLOCK_ID_SYNC } from "./blockIds";
import { FROM_SEPARATOR_NORMALIZE } from "./separatorNormalizer";
import { selectionDecorations } from "./customSelection";

const t = (text: string) => ({ type: "text", text });
const para = (text = "", attrs?: Record<string, unknown>) => ({
  type: "paragraph",
  ...(attrs ? { attrs } : {}),
  ...(text ? { content: [t(text)] } : {}),
});
const hr = (blockId?: string) => ({ type: "horizontalRule", ...(blockId ? { attrs: { blockId } } : {}) });
const titled = (title: string, ...body: unknown[]) => ({
  type: "doc",
  content: [{ type: "title", ...(title ? { content: [t(title)] } : {}) }, ...body],
});

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

const topIds = (e: Editor) => {
  const ids: unknown[] = [];
  e.state.doc.forEach((node) => ids.push(node.attrs.blockId));
  return ids;
};

/** The identifier of every block of a carrying type, at any depth, in document order. */
const allIds = (e: Editor) => {
  const ids: unknown[] = [];
  e.state.doc.descendants((node) => {
    if ("blockId" in node.attrs) ids.push(node.attrs.blockId);
  });
  return ids;
};

describe("block identifiers", () => {
  test("every top-level block gets a distinct identifier on the first transaction", () => {
    editor = createTestEditor(titled("Page", para("a"), hr(), { type: "bulletList", content: [{ type: "listItem", content: [para("x")] }] }));
    const ids = topIds(editor);
    expect(ids.every((id) => typeof id === "string" && /^blk_[0-9a-f]{32}$/.test(id as string))).toBe(true);
    expect(new Set(ids).size).toBe(ids.length);
  });

  test.each([
    {
      label: "a duplicate: the first in document order keeps it",
      ids: ["blk_t", "blk_same", "blk_same"],
      kept: [true, true, false],
    },
    {
      label: "duplicates compared trimmed",
      ids: ["blk_t", " blk_same ", "blk_same"],
      kept: [true, true, false],
    },
    {
      label: "blank identifiers count as missing",
      ids: ["blk_t", "   ", "blk_b"],
      kept: [true, false, true],
    },
  ])("$label", ({ ids, kept }) => {
    editor = createTestEditor({
      type: "doc",
      content: [
        { type: "title", attrs: { blockId: ids[0] } },
        para("one", { blockId: ids[1] }),
        para("two", { blockId: ids[2] }),
      ],
    });
    const now = topIds(editor);
    kept.forEach((keep, index) => {
      if (keep) expect(now[index]).toBe(ids[index]);
      else expect(now[index]).not.toBe(ids[index]);
    });
    expect(new Set(now).size).toBe(3);
  });

  const bullets = (...items: string[]) => ({
    type: "bulletList",
    content: items.map((text) => ({ type: "listItem", content: [para(text)] })),
  });
  const cellTable = (text: string) => ({
    type: "table",
    content: [{ type: "tableRow", content: [{ type: "tableCell", content: [para(text)] }, { type: "tableCell", content: [para()] }] }],
  });

  // Each case edits a page as a user would; afterwards every block of a carrying type, at any
  // depth, holds an identifier, and no two hold the same one.
  test.each<{ label: string; doc: unknown; act: (e: Editor) => void }>([
    {
      label: "Enter in a list item makes an item whose paragraph has its own",
      doc: titled("Page", bullets("one")),
      act: (e) => {
        setCaret(e, textPos(e.state.doc, "one", 3));
        pressKey(e, "Enter");
        typeText(e, "two");
        pressKey(e, "Enter");
        typeText(e, "three");
      },
    },
    {
      label: "Tab makes a nested list, which gets one",
      doc: titled("Page", bullets("one", "two")),
      act: (e) => {
        setCaret(e, textPos(e.state.doc, "two", 1));
        pressKey(e, "Tab");
      },
    },
    {
      label: "splitting a quote's paragraph",
      doc: titled("Page", { type: "blockquote", content: [para("Hello world", { blockId: "blk_in" })] }),
      act: (e) => {
        setCaret(e, textPos(e.state.doc, "world"));
        pressKey(e, "Enter");
      },
    },
    {
      label: "pasting a copied list item inside the same list",
      doc: titled("Page", bullets("one", "two")),
      act: (e) => {
        const list = e.state.doc.child(1);
        const item = list.child(0);
        const at = e.state.doc.child(0).nodeSize + 1 + item.nodeSize;
        e.view.dispatch(e.state.tr.replace(at, at, new Slice(Fragment.from(item), 0, 0)));
      },
    },
    {
      label: "a stored page whose nested paragraphs share one and whose nested list has none",
      doc: titled(
        "Page",
        {
          type: "bulletList",
          attrs: { blockId: "blk_list" },
          content: [
            { type: "listItem", content: [para("a", { blockId: "blk_same" }), { type: "bulletList", attrs: { blockId: null }, content: [{ type: "listItem", content: [para("b", { blockId: "blk_same" })] }] }] },
            { type: "listItem", content: [para("c", { blockId: "blk_same" })] },
          ],
        },
      ),
      act: () => {},
    },
    {
      label: "a table's cells, split in the text after it",
      doc: titled("Page", cellTable("x"), para("after here", { blockId: "blk_after" })),
      act: (e) => {
        setCaret(e, textPos(e.state.doc, "here"));
        pressKey(e, "Enter");
      },
    },
  ])("$label", ({ doc, act }) => {
    editor = createTestEditor(doc);
    act(editor);
    const ids = allIds(editor);
    expect(ids.length).toBeGreaterThan(0);
    for (const id of ids) expect(id).toMatch(/^blk_/);
    expect(new Set(ids).size).toBe(ids.length);
  });

  test("the first holder of a nested duplicate in document order keeps it", () => {
    const quoted = { type: "blockquote", attrs: { blockId: "blk_q" }, content: [para("in", { blockId: "blk_p" })] };
    editor = createTestEditor(titled("Page", para("top", { blockId: "blk_p" }), quoted));
    expect(editor.state.doc.child(1).attrs.blockId).toBe("blk_p");
    expect(editor.state.doc.child(2).attrs.blockId).toBe("blk_q");
    expect(editor.state.doc.child(2).child(0).attrs.blockId).not.toBe("blk_p");
  });

  test("a paragraph split by Enter ends with two different identifiers", () => {
    editor = createTestEditor(titled("Page", para("Hello world", { blockId: "blk_orig" })));
    setCaret(editor, textPos(editor.state.doc, "world"));
    pressKey(editor, "Enter");
    const [, first, second] = topIds(editor);
    expect(first).toBe("blk_orig");
    expect(second).not.toBe("blk_orig");
    expect(second).toMatch(/^blk_/);
  });

  test.each([
    ["above the original: the copy keeps the identifier, the older block gets a new one", "above", [true, false]],
    ["below the original: the copy gets a new one", "below", [false, true]],
  ])("a pasted copy %s", (_label, where, [copyKeeps, originalKeeps]) => {
    editor = createTestEditor(titled("Page", para("Original", { blockId: "blk_orig" })));
    const { doc } = editor.state;
    const original = doc.child(1);
    const at = where === "above" ? doc.child(0).nodeSize : doc.child(0).nodeSize + original.nodeSize;
    editor.view.dispatch(editor.state.tr.replace(at, at, new Slice(Fragment.from(original), 0, 0)));
    const ids = topIds(editor);
    const copyIndex = where === "above" ? 1 : 2;
    const originalIndex = where === "above" ? 2 : 1;
    expect(ids[copyIndex] === "blk_orig").toBe(copyKeeps);
    expect(ids[originalIndex] === "blk_orig").toBe(originalKeeps);
  });

  test("the repair is its own transaction, marked and outside the undo history", () => {
    editor = createTestEditor(titled("Page", para("a")));
    const appended: unknown[] = [];
    editor.on("transaction", ({ appendedTransactions }) => {
      for (const tr of appendedTransactions) appended.push([tr.getMeta(FROM_BLOCK_ID_SYNC), tr.getMeta("addToHistory")]);
    });
    setCaret(editor, textPos(editor.state.doc, "a", 1));
    pressKey(editor, "Enter");
    expect(appended).toContainEqual([true, false]);
    expect(editor.can().undo()).toBe(true);
    editor.commands.undo();
    expect(outline(editor)).toEqual(["title:Page", "paragraph:a"]);
    expect(editor.can().undo()).toBe(false);
  });
});

describe("dividers", () => {
  test("a run of top-level dividers collapses to its first", () => {
    editor = createTestEditor(titled("Page", para("a"), hr("blk_1"), hr("blk_2"), hr("blk_3"), para("b"), hr("blk_4")));
    expect(outline(editor)).toEqual(["title:Page", "paragraph:a", "horizontalRule:", "paragraph:b", "horizontalRule:", "paragraph:"]);
    expect(editor.state.doc.child(2).attrs.blockId).toBe("blk_1");
  });

  test("inserting a divider right after a divider leaves one, in a marked change", () => {
    editor = createTestEditor(titled("Page", para("a"), hr(), para("b")));
    const metas: unknown[] = [];
    editor.on("transaction", ({ appendedTransactions }) => {
      for (const tr of appendedTransactions) if (tr.getMeta(FROM_SEPARATOR_NORMALIZE)) metas.push(tr.getMeta("addToHistory"));
    });
    const afterRule = editor.state.doc.child(0).nodeSize + editor.state.doc.child(1).nodeSize + editor.state.doc.child(2).nodeSize;
    editor.view.dispatch(editor.state.tr.insert(afterRule, editor.schema.nodes.horizontalRule.create()));
    expect(outline(editor)).toEqual(["title:Page", "paragraph:a", "horizontalRule:", "paragraph:b"]);
    expect(metas).toEqual([false]);
  });

  test("a divider inside a quote next to a top-level divider is not affected", () => {
    editor = createTestEditor(titled("Page", { type: "blockquote", content: [para("q"), hr()] }, hr(), para("b")));
    expect(outline(editor)).toEqual(["title:Page", "blockquote:q", "horizontalRule:", "paragraph:b"]);
    expect(editor.state.doc.child(1).childCount).toBe(2);
  });
});

describe("text direction", () => {
  const listInQuote = () =>
    titled("Page", { type: "blockquote", content: [{ type: "bulletList", content: [{ type: "listItem", content: [para("item")] }] }] });

  const dirs = (e: Editor) => {
    const quote = e.state.doc.child(1);
    const listItem = quote.child(0).child(0);
    return { quote: quote.attrs.dir, listItem: listItem.attrs.dir, paragraph: listItem.child(0).attrs.dir };
  };

  test("one Arabic letter typed into a list item sets rtl on the paragraph, the item and the quote around it", () => {
    editor = createTestEditor(listInQuote());
    expect(dirs(editor)).toEqual({ quote: null, listItem: null, paragraph: null });
    setCaret(editor, textPos(editor.state.doc, "item", 4));
    typeText(editor, "\u0628");
    expect(dirs(editor)).toEqual({ quote: "rtl", listItem: "rtl", paragraph: "rtl" });
  });

  test("removing the letter sets dir back to null", () => {
    editor = createTestEditor(titled("Page", para("plan \u05d0 here")));
    expect(editor.state.doc.child(1).attrs.dir).toBe("rtl");
    const at = textPos(editor.state.doc, "\u05d0");
    editor.view.dispatch(editor.state.tr.delete(at, at + 1));
    expect(editor.state.doc.child(1).attrs.dir).toBe(null);
  });

  test("the title follows its text too, and a stored rtl on Latin text is corrected", () => {
    editor = createTestEditor(titled("\u05e9\u05dc\u05d5\u05dd", para("latin", { dir: "rtl" })));
    expect(editor.state.doc.child(0).attrs.dir).toBe("rtl");
    expect(editor.state.doc.child(1).attrs.dir).toBe(null);
    expect(editor.view.dom.querySelector("h1")?.getAttribute("dir")).toBe("rtl");
  });
});

describe("trailing paragraph and empty blocks", () => {
  test("a document ending with another block gets an empty paragraph once opened", () => {
    editor = createTestEditor(titled("Page", { type: "bulletList", content: [{ type: "listItem", content: [para("x")] }] }));
    expect(outline(editor)).toEqual(["title:Page", "bulletList:x", "paragraph:"]);
  });

  test("opening a page whose last block is a paragraph leaves nothing to undo", () => {
    editor = createTestEditor(titled("", para("body")));
    expect(editor.can().undo()).toBe(false);
  });

  test("empty top-level text blocks other than the title are marked", () => {
    editor = createTestEditor(titled("", para(""), para("   "), para("text"), { type: "blockquote", content: [para("")] }));
    const marked = [...editor.view.dom.children].map((el) => el.classList.contains("is-empty-block"));
    expect(marked).toEqual([false, true, true, false, false, true]);
  });
});

describe("selection painting", () => {
  const classes = (e: Editor) =>
    selectionDecorations(e.state)
      .find()
      .map((d) => [d.from, d.to])
      .sort((a, b) => a[0] - b[0]);

  test.each([
    ["a caret", (e: Editor) => setCaret(e, 2), []],
    // "Page" fills 1..5, the body paragraph starts at 6 and its text at 7.
    ["a body selection: one decoration", (e: Editor) => setCaret(e, 9, 12), [[9, 12]]],
    ["from the title into the body: title part and body part", (e: Editor) => setCaret(e, 2, 10), [[2, 5], [6, 10]]],
    ["inside the title only", (e: Editor) => setCaret(e, 2, 4), [[2, 4]]],
    [
      "a node selection",
      (e: Editor) => e.view.dispatch(e.state.tr.setSelection(NodeSelection.create(e.state.doc, 0))),
      [],
    ],
  ])("%s", (_label, select, expected) => {
    editor = createTestEditor(titled("Page", para("Body text")));
    select(editor);
    expect(classes(editor)).toEqual(expected);
  });

  test("the painted range carries the selection-highlight class", () => {
    editor = createTestEditor(titled("Page", para("Body text")));
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 7, 11)));
    expect(editor.view.dom.querySelector(".selection-highlight")?.textContent).toBe("Body");
  });
});
