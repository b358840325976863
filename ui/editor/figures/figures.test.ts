import type { Editor } from "@tiptap/core";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { createTestEditor, destroyTestEditor, pressKey, setCaret, textPos } from "../testing/editorHarness";
import { normalizeWidthPct } from "../document/figureValues";
import { applyCrop, drawRect, finishDrawnRect, moveRect, naturalSizeOf, normalizeRect, offersResetCrop, resetCrop, resizedWidthPct, resizeRect, roundRect } from "./cropMath";
import { applyFigurePayload, buildFigurePayloadText, forgetRecentCopy, readFigurePayload, recentCopyPayload } from "./figurePayload";
import { failureCode } from "./figurePath";
import { figureInsertionPoint, imageInsertionPoint } from "./insertionPoints";
import { hasImageFileReference, hasImageHint, onlyTheSystemClipboardCanTell } from "./clipboardRules";
import { fillPlaceholder, insertPlaceholders, removePlaceholder } from "./placeholders";
import { REPLACE_IMAGE_DONE_EVENT } from "./figureNodes";
import type { PageEditorHandle } from "../component/types";

const t = (text: string) => ({ type: "text", text });
const title = (text = "T") => ({ type: "title", content: [t(text)] });
const para = (text: string) => ({ type: "paragraph", content: [t(text)] });
const figure = (attrs: Record<string, unknown> = {}, caption: unknown[] = []) => ({
  type: "imageFigure",
  attrs: { assetId: "a1", ext: "png", mime: "image/png", ...attrs },
  content: [{ type: "figcaption", content: caption }],
});
const table = (cell: string) => ({
  type: "table",
  content: [{ type: "tableRow", content: [{ type: "tableCell", content: [para(cell)] }] }],
});

let editor: Editor | null = null;
const open = (...blocks: unknown[]) => (editor = createTestEditor({ type: "doc", content: [title(), ...blocks] }));
afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = null;
  forgetRecentCopy();
});

const topTypes = (e: Editor) => {
  const out: string[] = [];
  e.state.doc.forEach((node) => void out.push(node.type.name === "paragraph" ? `p:${node.textContent}` : node.type.name));
  return out;
};

describe("the width rule", () => {
  // One rule for stored pages, payloads and the crop arithmetic: numbers are rounded and kept
  // in 10..100; anything that is not a number, null included, is the default width.
  test.each([
    [40, 40],
    [4.4, 10],
    [250, 100],
    [99.5, 100],
    [Number.NaN, 100],
    [null, 100],
    ["60", 100],
    [{}, 100],
  ])("%j reads as %j", (value, expected) => {
    expect(normalizeWidthPct(value)).toBe(expected);
    expect(readFigurePayload(JSON.stringify({ version: 1, widthPct: value }))!.widthPct).toBe(Number.isNaN(value) ? 100 : expected);
  });
});

describe("crop arithmetic", () => {
  test.each([
    ["inside the image", { x: 10, y: 20, w: 30, h: 40 }, { x: 10, y: 20, w: 30, h: 40 }],
    ["x past 95, width past the edge", { x: 98, y: 0, w: 50, h: 100 }, { x: 95, y: 0, w: 5, h: 100 }],
    ["below the minimum size", { x: 0, y: 0, w: 1, h: 2 }, { x: 0, y: 0, w: 5, h: 5 }],
    ["not a number", { x: Number.NaN, y: 0, w: 50, h: 50 }, null],
  ])("normalising: %s", (_label, rect, expected) => {
    expect(normalizeRect(rect)).toEqual(expected);
  });

  test("rounding keeps two decimals", () => {
    expect(roundRect({ x: 33.3333, y: 0.004, w: 33.335, h: 66.666 })).toEqual({ x: 33.33, y: 0, w: 33.34, h: 66.67 });
  });

  test.each([
    ["the untouched full rectangle", { widthPct: 80 }, { x: 0, y: 0, w: 100, h: 100 }, { widthPct: 80, cropX: 0, cropY: 0, cropW: 100, cropH: 100 }],
    ["half the width of an 80 % figure", { widthPct: 80 }, { x: 25, y: 0, w: 50, h: 100 }, { widthPct: 40, cropX: 25, cropY: 0, cropW: 50, cropH: 100 }],
    ["half the width of a 10 % figure", { widthPct: 10 }, { x: 0, y: 0, w: 50, h: 50 }, { widthPct: 10, cropX: 0, cropY: 0, cropW: 50, cropH: 50 }],
    ["a recrop of a cropped figure", { widthPct: 40, cropX: 0, cropY: 0, cropW: 50, cropH: 100 }, { x: 0, y: 0, w: 25, h: 100 }, { widthPct: 20, cropX: 0, cropY: 0, cropW: 25, cropH: 100 }],
    ["a rectangle that cannot be normalised", { widthPct: 70 }, { x: Number.NaN, y: 0, w: 1, h: 1 }, { widthPct: 70, cropX: 0, cropY: 0, cropW: 100, cropH: 100 }],
  ])("applying %s", (_label, attrs, rect, expected) => {
    expect(applyCrop(attrs, rect)).toEqual(expected);
  });

  test.each([
    ["a figure cropped to half", { widthPct: 40, cropX: 25, cropY: 0, cropW: 50, cropH: 100 }, 80],
    ["an uncropped figure", { widthPct: 55 }, 55],
    ["a half-set crop (offered, yet uncropped)", { widthPct: 55, cropX: 10, cropW: 50, cropY: null, cropH: null }, 55],
    ["a crop wider than the page allows", { widthPct: 90, cropX: 0, cropY: 0, cropW: 20, cropH: 100 }, 100],
  ])("resetting %s", (_label, attrs, widthPct) => {
    expect(resetCrop(attrs)).toEqual({ widthPct, cropX: null, cropY: null, cropW: null, cropH: null });
  });

  test("Reset crop is offered when the left edge and width are set", () => {
    expect(offersResetCrop({ cropX: 10, cropW: 50, cropY: null })).toBe(true);
    expect(offersResetCrop({ cropX: 10, cropW: null })).toBe(false);
  });

  test("dragging the selection and its corners stays inside the image", () => {
    const start = { x: 10, y: 10, w: 50, h: 50 };
    expect(moveRect(start, 80, -30)).toEqual({ x: 50, y: 0, w: 50, h: 50 });
    expect(resizeRect(start, "nw", 70, 70)).toEqual({ x: 55, y: 55, w: 5, h: 5 });
    expect(resizeRect(start, "se", 70, -70)).toEqual({ x: 10, y: 10, w: 90, h: 5 });
    expect(resizeRect(start, "ne", -5, -20)).toEqual({ x: 10, y: 0, w: 45, h: 60 });
  });

  test("a click without movement draws a 5 × 5 selection, moved inside near the edges", () => {
    expect(finishDrawnRect(drawRect({ x: 40, y: 30 }, { x: 40, y: 30 }))).toEqual({ x: 40, y: 30, w: 5, h: 5 });
    expect(finishDrawnRect(drawRect({ x: 98, y: 99 }, { x: 98, y: 99 }))).toEqual({ x: 95, y: 95, w: 5, h: 5 });
  });

  test("a handle dragged by half the surface at zoom 2 widens by a quarter", () => {
    expect(resizedWidthPct(40, 100, 100 + 400, 2, 1, 800)).toBe(65);
    expect(resizedWidthPct(40, 100, 100 + 4000, 1, 1, 800)).toBe(100);
    expect(resizedWidthPct(40, 100, 100 + 4000, 1, -1, 800)).toBe(10);
  });
});

describe("the figure clipboard payload", () => {
  test.each([
    ["not a text", 42, null],
    ["the empty text", "", null],
    ["not JSON", "{version:1", null],
    ["version 2", JSON.stringify({ version: 2, alt: "x" }), null],
    ["version as a text", JSON.stringify({ version: "1" }), null],
    ["only the version", JSON.stringify({ version: 1 }), { version: 1, alt: "", align: "left", widthPct: 100, caption: null, cropX: null, cropY: null, cropW: null, cropH: null }],
    [
      "malformed fields",
      JSON.stringify({ version: 1, alt: 3, align: "middle", widthPct: 250, caption: { type: "paragraph" }, cropX: "5", cropY: 1, cropW: null, cropH: 7 }),
      { version: 1, alt: "", align: "left", widthPct: 100, caption: null, cropX: null, cropY: 1, cropW: null, cropH: 7 },
    ],
    ["a caption list", JSON.stringify({ version: 1, caption: [{ type: "figcaption" }] }), expect.objectContaining({ caption: null })],
    ["a caption", JSON.stringify({ version: 1, align: "full", caption: { type: "figcaption", content: [t("Hi")] } }), expect.objectContaining({ align: "full", caption: { type: "figcaption", content: [t("Hi")] } })],
  ])("reading %s", (_label, text, expected) => {
    expect(readFigurePayload(text)).toEqual(expected);
  });

  test("a figure's payload keeps its keys in order and its caption, and is remembered for five minutes", () => {
    const e = open(figure({ alt: "Cat", widthPct: 40, cropX: 1, cropY: 2, cropW: 50, cropH: 60 }, [t("Caption")]));
    const node = e.state.doc.child(1);
    const text = buildFigurePayloadText(node, 1000)!;
    expect(Object.keys(JSON.parse(text))).toEqual(["version", "alt", "align", "widthPct", "caption", "cropX", "cropY", "cropW", "cropH"]);
    expect(JSON.parse(text)).toMatchObject({ alt: "Cat", widthPct: 40, caption: { type: "figcaption", content: [t("Caption")] } });
    expect(recentCopyPayload("other", 2000)).toBeNull();
    expect(recentCopyPayload("a1", 301_000)).toMatchObject({ alt: "Cat" });
    expect(recentCopyPayload("a1", 301_001)).toBeNull();
    // Dropped at that lookup, so even the right time no longer finds it.
    expect(recentCopyPayload("a1", 2000)).toBeNull();
  });

  test("a figure without an asset is not remembered", () => {
    const e = open(figure({ assetId: "" }));
    expect(buildFigurePayloadText(e.state.doc.child(1), 0)).not.toBeNull();
    expect(recentCopyPayload("", 1)).toBeNull();
  });

  test("applying: the payload's presentation, else the figure's own; the crop only from a payload", () => {
    const e = open(para("x"));
    const { schema } = e.state;
    const payload = readFigurePayload(JSON.stringify({ version: 1, alt: "A", align: "right", widthPct: 30, cropX: 1, cropY: 2, cropW: 30, cropH: 40, caption: { type: "figcaption", content: [t("C")] } }));
    const withPayload = applyFigurePayload(schema, { alt: "old", widthPct: 70, cropX: 5 }, payload);
    expect(withPayload.attrs).toMatchObject({ alt: "A", align: "right", widthPct: 30, cropX: 1, cropY: 2, cropW: 30, cropH: 40 });
    expect(withPayload.caption.textContent).toBe("C");
    const without = applyFigurePayload(schema, { alt: "old", widthPct: 70, align: "odd", cropX: 5 }, null);
    expect(without.attrs).toMatchObject({ alt: "old", align: "left", widthPct: 70, cropX: null, cropY: null, cropW: null, cropH: null });
    expect(without.caption.childCount).toBe(0);
    const broken = readFigurePayload(JSON.stringify({ version: 1, caption: { type: "figcaption", content: [{ type: "table" }] } }));
    expect(applyFigurePayload(schema, {}, broken).caption.childCount).toBe(0);
  });
});

describe("where images land", () => {
  const cases: Array<[string, unknown[], (e: Editor) => number, string[]]> = [
    ["the caret in the title: after the title", [para("a"), para("b")], () => 1, ["title", "X", "p:a", "p:b"]],
    ["the caret in a paragraph: after it", [para("a"), para("b")], (e) => textPos(e.state.doc, "a"), ["title", "p:a", "X", "p:b"]],
    ["the caret in a table: after the table", [table("cell"), para("b")], (e) => textPos(e.state.doc, "cell"), ["title", "table", "X", "p:b"]],
    // No empty line is left above the image; the caret stays in the line below it.
    ["the caret in an empty paragraph: in front of it", [para("a"), { type: "paragraph" }, para("b")], (e) => textPos(e.state.doc, "a") + 3, ["title", "p:a", "X", "p:", "p:b"]],
  ];
  test.each(cases)("paste and drop: %s", (_label, blocks, at, expected) => {
    const e = open(...blocks);
    const point = imageInsertionPoint(e.state.doc, at(e));
    e.view.dispatch(e.state.tr.insert(point, e.schema.nodes.horizontalRule.create()));
    expect(topTypes(e).map((x) => (x === "horizontalRule" ? "X" : x))).toEqual(expected);
  });

  test("paste and drop between top-level blocks: the end of the document", () => {
    const e = open(figure(), para("b"));
    expect(imageInsertionPoint(e.state.doc, e.state.doc.child(0).nodeSize)).toBe(e.state.doc.content.size);
  });

  test.each([
    ["a selection from the title into the body: after the title", (e: Editor) => TextSelection.create(e.state.doc, 1, textPos(e.state.doc, "b")), ["title", "X", "p:a", "p:b"]],
    ["a selection across two paragraphs: after the second", (e: Editor) => TextSelection.create(e.state.doc, textPos(e.state.doc, "a"), textPos(e.state.doc, "b")), ["title", "p:a", "p:b", "X"]],
    ["a node-selected figure: after it", (e: Editor) => NodeSelection.create(e.state.doc, e.state.doc.child(0).nodeSize + e.state.doc.child(1).nodeSize), ["title", "p:a", "p:b", "X"]],
    ["the caret in an empty paragraph: in front of it", (e: Editor) => TextSelection.create(e.state.doc, textPos(e.state.doc, "a") + 3), ["title", "p:a", "X", "p:", "p:b"]],
  ])("the handle's operations: %s", (_label, selection, expected) => {
    const e = _label.includes("empty") ? open(para("a"), { type: "paragraph" }, para("b")) : open(para("a"), para("b"));
    if (_label.includes("figure")) {
      e.view.dispatch(e.state.tr.insert(e.state.doc.content.size, e.schema.nodeFromJSON(figure())));
    }
    const point = figureInsertionPoint(e.state.doc, selection(e));
    e.view.dispatch(e.state.tr.insert(point, e.schema.nodes.horizontalRule.create()));
    const types = topTypes(e).map((x) => (x === "horizontalRule" ? "X" : x)).filter((x) => x !== "imageFigure" && (x !== "p:" || _label.includes("empty")));
    expect(types).toEqual(expected);
  });
});

describe("the handle's figures", () => {
  test("insert at the insertion point in one step, an empty list doing nothing, and delete only a figure", async () => {
    const { createPageEditorHandle } = await import("../component/editorHandle");
    const { createEditorSession } = await import("../component/editorSession");
    const e = open(table("cell"), para("after"));
    const session = createEditorSession("p");
    session.editor = e;
    session.ready = true;
    const handle = createPageEditorHandle(session);
    setCaret(e, textPos(e.state.doc, "cell"));
    const before = e.state.doc;
    expect(handle.insertImageFigures([])).toBe(true);
    expect(e.state.doc).toBe(before);
    expect(handle.insertImageFigures([{ assetId: "x", ext: "png", mime: "image/png", naturalWidth: 2 }, { assetId: "y", ext: "jpg", mime: "image/jpeg" }])).toBe(true);
    expect(topTypes(e)).toEqual(["title", "table", "imageFigure", "imageFigure", "p:after"]);
    expect(e.state.doc.child(2).attrs).toMatchObject({ assetId: "x", naturalWidth: 2, naturalHeight: null, src: "", alt: "" });
    const tablePos = e.state.doc.child(0).nodeSize;
    expect(handle.deleteImageFigureAtPos(tablePos)).toBe(false);
    const figurePos = tablePos + e.state.doc.child(1).nodeSize;
    expect(handle.deleteImageFigureAtPos(figurePos)).toBe(true);
    expect(topTypes(e)).toEqual(["title", "table", "imageFigure", "p:after"]);
    expect(e.state.doc.child(2).attrs.assetId).toBe("y");
  });
});

describe("an image asked for now and placed once stored", () => {
  const handleOf = async (e: Editor) => {
    const { createPageEditorHandle } = await import("../component/editorHandle");
    const { createEditorSession } = await import("../component/editorSession");
    const session = createEditorSession("p");
    session.editor = e;
    session.ready = true;
    return createPageEditorHandle(session);
  };
  const record = { assetId: "x", ext: "png", mime: "image/png" };
  const cases: Array<[string, unknown[], (e: Editor) => number, boolean, string[]]> = [
    ["asked in an empty line, typed there meanwhile: the image above the typed line", [para("a"), { type: "paragraph" }], (e) => textPos(e.state.doc, "a") + 3, false, ["title", "p:a", "imageFigure", "p:typed"]],
    // The line split by Enter holds the point that was after it, so the image follows the new line.
    ["asked in a line, then Enter and typing: the image after the split line", [para("a"), para("b")], (e) => textPos(e.state.doc, "a") + 1, false, ["title", "p:a", "p:typed", "imageFigure", "p:b"]],
    ["asked for the document's end, a line added there meanwhile: the image before it", [para("a")], (e) => textPos(e.state.doc, "a") + 1, true, ["title", "p:a", "imageFigure", "p:typed"]],
  ];
  test.each(cases)("%s", async (_label, blocks, caret, atEnd, expected) => {
    const e = open(...blocks);
    const handle = await handleOf(e);
    setCaret(e, caret(e));
    const pending = handle.beginImageInsertion(atEnd)!;
    if (_label.includes("Enter")) pressKey(e, "Enter");
    if (atEnd) e.commands.insertContentAt(e.state.doc.content.size, { type: "paragraph" });
    if (atEnd) setCaret(e, e.state.doc.content.size - 1);
    e.view.dispatch(e.state.tr.insertText("typed"));
    expect(pending.insert([record])).toBe(true);
    expect(topTypes(e)).toEqual(expected);
    // Every typed character is where it was typed, and the caret is still after it.
    expect(e.state.selection.$from.parent.textContent).toBe("typed");
  });

  // The menus ask whether each item would apply while the dialog is open: those dry runs build
  // the change on the live state and must not move the held point.
  const dryRuns: Array<[string, (h: PageEditorHandle) => boolean]> = [
    ...["format.separator", "format.h1", "format.paragraph", "format.bullet-list", "format.numbered-list", "format.checklist", "format.quote", "format.bold"].map(
      (id): [string, (h: PageEditorHandle) => boolean] => [id, (h) => h.canRunCommand(id)],
    ),
    ...["table.add-row-before", "table.add-column-before", "table.delete-row", "table.delete-table"].map(
      (id): [string, (h: PageEditorHandle) => boolean] => [id, (h) => h.canRunTableAction(id)],
    ),
  ];
  test.each(dryRuns)("the dry run of %s moves no held point", async (id, dryRun) => {
    const inTable = id.startsWith("table.");
    const e = open(para("a"), inTable ? table("c") : para("b"), para("z"));
    const handle = await handleOf(e);
    setCaret(e, textPos(e.state.doc, inTable ? "c" : "b") + 1);
    const pending = handle.beginImageInsertion(false)!;
    const doc = e.state.doc;
    for (let i = 0; i < 3; i++) expect(dryRun(handle)).toBe(true);
    expect(e.state.doc).toBe(doc);
    expect(pending.insert([record])).toBe(true);
    expect(topTypes(e)).toEqual(["title", "p:a", inTable ? "table" : "p:b", "imageFigure", "p:z"]);
  });

  // A drop's point (the web view's CSS pixels): the image lands after the block under it, not at
  // the caret; a point over no content falls back to the caret's place.
  test.each([
    ["over the third paragraph", (e: Editor) => textPos(e.state.doc, "third") + 2, ["title", "p:first", "p:second", "p:third", "imageFigure", "p:fourth"]],
    ["over no content", () => null, ["title", "p:first", "imageFigure", "p:second", "p:third", "p:fourth"]],
  ])("a drop %s", async (_label, under, expected) => {
    const e = open(para("first"), para("second"), para("third"), para("fourth"));
    const handle = await handleOf(e);
    setCaret(e, textPos(e.state.doc, "first") + 1);
    const asked: unknown[] = [];
    e.view.posAtCoords = (coords) => {
      asked.push(coords);
      const pos = under(e);
      return pos === null ? null : { pos, inside: -1, affinity: 0 as const };
    };
    const pending = handle.beginImageInsertion(false, { x: 210, y: 388.5 })!;
    expect(pending.insert([record])).toBe(true);
    expect(asked).toEqual([{ left: 210, top: 388.5 }]);
    expect(topTypes(e)).toEqual(expected);
  });

  test("a read-only or gone editor takes nothing, and a cancelled one nothing later", async () => {
    const e = open(para("a"));
    const handle = await handleOf(e);
    const cancelled = handle.beginImageInsertion(false)!;
    cancelled.cancel();
    expect(cancelled.insert([record])).toBe(false);
    const pending = handle.beginImageInsertion(false)!;
    e.setEditable(false);
    expect(pending.insert([record])).toBe(false);
    expect(handle.beginImageInsertion(false)).toBeNull();
    expect(topTypes(e)).toEqual(["title", "p:a"]);
  });
});

describe("an image replaced once its new picture is stored", () => {
  const handleOf = async (e: Editor) => {
    const { createPageEditorHandle } = await import("../component/editorHandle");
    const { createEditorSession } = await import("../component/editorSession");
    const session = createEditorSession("p");
    session.editor = e;
    session.ready = true;
    return { handle: createPageEditorHandle(session), session };
  };
  const attrs = { assetId: "new", ext: "jpg", mime: "image/jpeg", naturalWidth: 5, naturalHeight: 5, cropX: null, cropY: null, cropW: null, cropH: null };
  const figurePositions = (e: Editor) => {
    const out: number[] = [];
    e.state.doc.forEach((node, pos) => void (node.type.name === "imageFigure" && out.push(pos)));
    return out;
  };
  const assets = (e: Editor) => {
    const out: string[] = [];
    e.state.doc.forEach((node) => void (node.type.name === "imageFigure" && out.push(node.attrs.assetId)));
    return out;
  };
  let errors: string[] = [];
  const onError = (event: Event) => void errors.push((event as CustomEvent).detail.message);
  beforeEach(() => {
    errors = [];
    window.addEventListener("velmor:image-action-error", onError);
  });
  afterEach(() => window.removeEventListener("velmor:image-action-error", onError));

  const cases: Array<[string, (e: Editor) => void, string[], boolean]> = [
    ["nothing changed meanwhile", () => undefined, ["new", "second"], true],
    ["text typed before it meanwhile", (e) => e.view.dispatch(e.state.tr.insertText("typed ", textPos(e.state.doc, "a"))), ["new", "second"], true],
    // The first figure deleted, so the second now starts where the first did: it is not the one.
    ["it deleted, another figure now at its old place", (e) => {
      const [first] = figurePositions(e);
      e.view.dispatch(e.state.tr.delete(first, first + e.state.doc.nodeAt(first)!.nodeSize));
    }, ["second"], false],
    ["a paragraph put before it meanwhile", (e) => e.view.dispatch(e.state.tr.insert(figurePositions(e)[0], e.schema.nodes.paragraph.create())), ["new", "second"], true],
    ["its page left (the editor gone)", (e) => e.destroy(), [], false],
  ];
  test.each(cases)("with %s", async (name, meanwhile, expected, replaced) => {
    const e = open(para("a"), figure({ assetId: "first" }), figure({ assetId: "second" }));
    const { handle } = await handleOf(e);
    const pending = handle.beginImageReplacement(figurePositions(e)[0])!;
    expect(pending).not.toBeNull();
    meanwhile(e);
    expect(pending.replace(attrs)).toBe(replaced);
    if (!e.isDestroyed) expect(assets(e)).toEqual(expected);
    expect(errors).toEqual(replaced ? [] : ["The image could not be replaced: it is no longer in the note."]);
    // Used up: a second answer changes nothing.
    expect(pending.replace(attrs)).toBe(false);
    if (name === "its page left (the editor gone)") editor = null;
  });

  test("a page opened meanwhile in the window's editor keeps its figures", async () => {
    const e = open(para("a"), figure({ assetId: "first" }));
    const { handle, session } = await handleOf(e);
    const pending = handle.beginImageReplacement(figurePositions(e)[0])!;
    // The editor now shows another page with a figure at the same place.
    const other = createTestEditor({ type: "doc", content: [title(), para("a"), figure({ assetId: "other" })] });
    session.editor = other;
    try {
      expect(pending.replace(attrs)).toBe(false);
      expect(assets(other)).toEqual(["other"]);
      expect(assets(e)).toEqual(["first"]);
      expect(errors).toHaveLength(1);
    } finally {
      destroyTestEditor(other);
    }
  });

  test("nothing is held where there is no figure", async () => {
    const e = open(para("a"));
    const { handle } = await handleOf(e);
    expect(handle.beginImageReplacement(textPos(e.state.doc, "a"))).toBeNull();
  });
});

describe("placeholders", () => {
  test("fill in order wherever they moved, and one the user deleted stays gone", () => {
    const e = open(para("a"));
    const at = e.state.doc.content.size;
    const ids = insertPlaceholders(e, at, 3);
    expect(topTypes(e).filter((x) => x === "imageFigure")).toHaveLength(3);
    // The user types above them and deletes the second.
    e.view.dispatch(e.state.tr.insertText("typed ", textPos(e.state.doc, "a")));
    let second = -1;
    e.state.doc.forEach((node, pos) => void (node.attrs.importId === ids[1] && (second = pos)));
    e.view.dispatch(e.state.tr.delete(second, second + e.state.doc.nodeAt(second)!.nodeSize));
    const asset = (id: string) => ({ assetId: id, ext: "png", mime: "image/png", width: 10, height: null });
    expect(fillPlaceholder(e, ids[0], asset("one"), null)).toBe(true);
    expect(fillPlaceholder(e, ids[1], asset("two"), null)).toBe(false);
    removePlaceholder(e, ids[2]);
    const figures: Array<Record<string, unknown>> = [];
    e.state.doc.forEach((node) => void (node.type.name === "imageFigure" && figures.push(node.attrs)));
    expect(figures).toEqual([expect.objectContaining({ assetId: "one", importId: null, naturalWidth: 10, naturalHeight: null })]);
  });
});

describe("clipboard imports", () => {
  afterEach(() => void delete window.__VELMOR__);

  test("two at once: each completion fills the placeholder of the paste it names, whatever the order", async () => {
    const { importClipboardImageAt, CLIPBOARD_IMPORT_COMPLETE_EVENT, CLIPBOARD_IMPORT_FAILED_EVENT } = await import("./imageImports");
    const asked: string[] = [];
    window.__VELMOR__ = {
      label: "main",
      subscribe: () => undefined,
      post: async (message) => {
        if (message.kind === "invoke" && message.command === "import_image_from_clipboard") asked.push(String(message.args.importId));
        return { ok: true, value: "" };
      },
    };
    const e = open(para("a"));
    const end = () => e.state.doc.content.size;
    const results = await Promise.all([importClipboardImageAt(e, end()), importClipboardImageAt(e, end()), importClipboardImageAt(e, end())]);
    expect(results).toEqual(["coming", "coming", "coming"]);
    const ids: string[] = [];
    e.state.doc.forEach((node) => void (node.type.name === "imageFigure" && ids.push(node.attrs.importId)));
    expect(new Set(asked)).toEqual(new Set(ids));
    const asset = (assetId: string) => ({ assetId, ext: "png", mime: "image/png", width: 4, height: 3 });
    const send = (name: string, detail: unknown) => window.dispatchEvent(new CustomEvent(name, { detail }));
    // Another window's paste, then the second, the first, and the third failing.
    send(CLIPBOARD_IMPORT_COMPLETE_EVENT, { asset: asset("elsewhere"), velmorPayload: null, importId: "not-ours" });
    send(CLIPBOARD_IMPORT_COMPLETE_EVENT, { asset: asset("second"), velmorPayload: null, importId: ids[1] });
    send(CLIPBOARD_IMPORT_COMPLETE_EVENT, { asset: asset("first"), velmorPayload: null, importId: ids[0] });
    send(CLIPBOARD_IMPORT_FAILED_EVENT, { importId: ids[2] });
    const placed: unknown[] = [];
    e.state.doc.forEach((node) => void (node.type.name === "imageFigure" && placed.push([node.attrs.assetId, node.attrs.importId])));
    expect(placed).toEqual([["first", null], ["second", null]]);
  });
});

describe("leaving a page while its images are stored", () => {
  afterEach(() => void delete window.__VELMOR__);

  type Outcome = "stored" | "failed";
  const asset = (assetId: string) => ({ assetId, ext: "png", mime: "image/png", width: 4, height: 3 });
  const figures = (e: Editor) => {
    const out: unknown[] = [];
    e.state.doc.forEach((node) => void (node.type.name === "imageFigure" && out.push([node.attrs.assetId, node.attrs.importId])));
    return out;
  };

  /** A pasted (system clipboard) or dropped (file) image whose store answers when `finish` is called. */
  async function startImport(e: Editor, kind: "paste" | "drop") {
    const images = await import("./imageImports");
    let finish: (outcome: Outcome) => void = () => undefined;
    const stored = new Promise<Outcome>((resolve) => (finish = resolve));
    window.__VELMOR__ = {
      label: "main",
      subscribe: () => undefined,
      post: async (message) => {
        if (message.kind === "invoke" && message.command === "write_image_bytes") {
          return (await stored) === "stored" ? { ok: true, value: asset("dropped") } : { ok: false, error: { code: "Io", message: "disk full" } };
        }
        return { ok: true, value: "" };
      },
    };
    if (kind === "paste") {
      const importId = await (async () => {
        await images.importClipboardImageAt(e, e.state.doc.content.size);
        let id = "";
        e.state.doc.forEach((node) => void (node.attrs.importId && (id = node.attrs.importId)));
        return id;
      })();
      void stored.then((outcome) =>
        window.dispatchEvent(
          outcome === "stored"
            ? new CustomEvent(images.CLIPBOARD_IMPORT_COMPLETE_EVENT, { detail: { asset: asset("pasted"), velmorPayload: null, importId } })
            : new CustomEvent(images.CLIPBOARD_IMPORT_FAILED_EVENT, { detail: { importId } }),
        ),
      );
    } else {
      const file = new File([new Uint8Array([1, 2, 3])], "a.png", { type: "image/png" });
      void images.importImageFiles(e, [file], e.state.doc.content.size, { payload: null, useCache: false });
    }
    return finish;
  }

  const shown = () => {
    const messages: string[] = [];
    const listener = (event: Event) => void messages.push((event as CustomEvent<{ message: string }>).detail.message);
    window.addEventListener("velmor:image-action-error", listener);
    return { messages, stop: () => window.removeEventListener("velmor:image-action-error", listener) };
  };

  test.each([
    ["paste", "stored", [["pasted", null]], []],
    ["drop", "stored", [["dropped", null]], []],
    ["paste", "failed", [], ["Failed to paste image from clipboard."]],
    ["drop", "failed", [], ["Failed to import a dropped image."]],
  ] as const)("a %s %s during the wait: the wait ends with it in place, or its placeholder gone and its error shown", async (kind, outcome, placed, errors) => {
    const { settleImageImports } = await import("./importsInFlight");
    const e = open(para("a"));
    const finish = await startImport(e, kind);
    const seen = shown();
    let ended = false;
    const wait = settleImageImports(e, 5000).then((done) => ((ended = true), done));
    await new Promise((r) => setTimeout(r, 30));
    expect(ended).toBe(false);
    expect(figures(e)).toEqual([["", expect.any(String)]]);
    finish(outcome);
    expect(await wait).toBe(true);
    // What the page's save then writes is already in the document.
    expect(figures(e)).toEqual(placed);
    seen.stop();
    expect(seen.messages).toEqual(errors);
  });

  test.each(["paste", "drop"] as const)("a %s that outlasts the wait is given up: placeholder gone, user told, its late image not put back", async (kind) => {
    const { settleImageImports } = await import("./importsInFlight");
    const e = open(para("a"));
    const finish = await startImport(e, kind);
    const seen = shown();
    expect(await settleImageImports(e, 20)).toBe(false);
    expect(figures(e)).toEqual([]);
    expect(seen.messages).toEqual([kind === "paste" ? "Failed to paste image from clipboard." : "Failed to import a dropped image."]);
    finish("stored");
    await new Promise((r) => setTimeout(r, 10));
    expect(figures(e)).toEqual([]);
    seen.stop();
    expect(seen.messages).toHaveLength(1);
    // Nothing is left to wait for.
    expect(await settleImageImports(e, 5000)).toBe(true);
  });
});

describe("a paste the web view names no types of", () => {
  afterEach(() => void delete window.__VELMOR__);

  // An image-only clipboard, or text offered only as UTF8_STRING or STRING: the web view names no
  // types. The host reads the system clipboard alone (its image, else its text): the web view's
  // clipboard data is not read once the host has been asked (each read there fetches the whole
  // clipboard again, and overlapping reads cut a large image short), nor is the editor's own paste run.
  test.each([
    ["the host's text when there is no image", null, "Pasted from a terminal\nSecond line", ["p:Before Pasted from a terminal", "p:Second line"]],
    ["nothing when there is neither", null, "", ["p:Before "]],
    ["the image, and no text, when there is one", "", "never read", ["p:Before ", "imageFigure"]],
  ])("pastes %s", async (_label, imageAnswer, hostText, expected) => {
    const asked: string[] = [];
    const log: string[] = [];
    window.__VELMOR__ = {
      label: "main",
      subscribe: () => undefined,
      post: async (message) => {
        if (message.kind !== "invoke") return { ok: true, value: null };
        asked.push(message.command);
        log.push(message.command);
        return { ok: true, value: message.command === "read_clipboard_text" ? hostText : imageAnswer };
      },
    };
    const e = open(para("Before "));
    setCaret(e, e.state.doc.content.size - 1);
    const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
    const data = { types: [] as string[], files: [] as File[], items: [], getData: (type: string) => (log.push(`read ${type}`), "") };
    Object.defineProperty(event, "clipboardData", { value: data });
    e.view.dom.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(asked).toEqual(imageAnswer === null ? ["import_image_from_clipboard", "read_clipboard_text"] : ["import_image_from_clipboard"]));
    await new Promise((r) => setTimeout(r, 0));
    const blocks = topTypes(e).filter((b) => b !== "p:" || expected.includes(b));
    expect(blocks).toEqual(["title", ...expected]);
    const firstAsk = log.indexOf("import_image_from_clipboard");
    expect(log.slice(firstAsk).filter((entry) => entry.startsWith("read "))).toEqual([]);
    expect(log).not.toContain("read text/plain");
  });
});

describe("figure editing", () => {
  test("Enter in a caption opens a paragraph below the figure and leaves the caption as it was", () => {
    const e = open(figure(), para("b"));
    setCaret(e, e.state.doc.child(0).nodeSize + 2);
    expect(e.state.selection.$from.parent.type.name).toBe("figcaption");
    pressKey(e, "Enter");
    expect(topTypes(e)).toEqual(["title", "imageFigure", "p:", "p:b"]);
    expect(e.state.doc.child(1).firstChild!.childCount).toBe(0);
    expect(e.state.selection.$from.parent.type.name).toBe("paragraph");
  });

  test("only the figure whose caption holds the caret is marked active, and it follows the caret", () => {
    const e = open(figure(), figure(), para("b"));
    const active = () => [...e.view.dom.querySelectorAll("figure.image-figure")].map((f) => f.getAttribute("data-caption-active"));
    const captionOf = (index: number) => {
      let pos = 0;
      for (let i = 0; i < index; i++) pos += e.state.doc.child(i).nodeSize;
      return pos + 2;
    };
    expect(active()).toEqual([null, null]);
    setCaret(e, captionOf(1));
    expect(active()).toEqual(["true", null]);
    setCaret(e, captionOf(2));
    expect(active()).toEqual([null, "true"]);
    setCaret(e, textPos(e.state.doc, "b"));
    expect(active()).toEqual([null, null]);
  });

  test("a replaced image takes the new attributes and loses a run-time source it was not given", () => {
    const e = open(figure({ src: "/tmp/old.png", widthPct: 40, alt: "keep" }));
    const pos = e.state.doc.child(0).nodeSize;
    window.dispatchEvent(new CustomEvent(REPLACE_IMAGE_DONE_EVENT, { detail: { pos, attrs: { assetId: "new", ext: "jpg", cropX: null } } }));
    expect(e.state.doc.child(1).attrs).toMatchObject({ assetId: "new", ext: "jpg", src: "", widthPct: 40, alt: "keep" });
    window.dispatchEvent(new CustomEvent(REPLACE_IMAGE_DONE_EVENT, { detail: { pos: 1, attrs: { assetId: "no" } } }));
    expect(e.state.doc.child(1).attrs.assetId).toBe("new");
  });

  test("the HTML form keeps every attribute but the import id, and the crop survives it", () => {
    const e = open(figure({ widthPct: 40, cropX: 1, cropY: 2, cropW: 30, cropH: 40, importId: "tmp" }, [t("Cap")]));
    const html = e.getHTML();
    expect(html).toContain('data-type="imageFigure"');
    expect(html).not.toContain("importId");
    const other = createTestEditor(null);
    try {
      other.commands.setContent(html);
      const node = other.state.doc.child(1);
      expect(node.attrs).toMatchObject({ assetId: "a1", widthPct: 40, cropX: 1, cropY: 2, cropW: 30, cropH: 40, importId: null });
      expect(node.textContent).toBe("Cap");
    } finally {
      destroyTestEditor(other);
    }
  });
});

describe("the node view outside the desktop program", () => {
  test("each figure has one caption element, holding the caption's text and direction", () => {
    const e = open(figure({}, [t("Cap")]), figure({}, [t("שלום")]), figure());
    const figures = [...e.view.dom.querySelectorAll("figure.image-figure")];
    expect(figures.map((f) => f.querySelectorAll("figcaption").length)).toEqual([1, 1, 1]);
    expect(figures.map((f) => f.querySelector("figcaption")!.textContent)).toEqual(["Cap", "שלום", ""]);
    expect(figures.map((f) => f.querySelector("figcaption")!.getAttribute("data-empty"))).toEqual(["false", "false", "true"]);
    expect(figures[1].querySelector("[dir]")?.getAttribute("dir")).toBe("rtl");
  });

  test.each([
    ["a stored image", {}, "Images require desktop runtime"],
    ["a placeholder", { assetId: "", importId: "id" }, "Images require desktop runtime"],
  ])("%s says images need the desktop program", (_label, attrs, label) => {
    const e = open(figure(attrs));
    expect(e.view.dom.querySelector(".image-figure-placeholder")!.textContent).toBe(label);
    expect(e.view.dom.querySelector(".image-figure")!.getAttribute("data-align")).toBe("left");
  });
});

describe("the node view in the desktop program", () => {
  let answers: (command: string, args: Record<string, unknown>) => unknown;
  beforeEach(() => {
    vi.useFakeTimers({ shouldAdvanceTime: false, toFake: ["setTimeout", "clearTimeout"] });
    window.__VELMOR__ = {
      label: "main",
      subscribe: () => undefined,
      post: async (message) => {
        if (message.kind !== "invoke") return { ok: true, value: null };
        try {
          return { ok: true, value: answers(message.command, message.args) };
        } catch (error) {
          return { ok: false, error };
        }
      },
    };
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__VELMOR__;
  });
  const settle = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  // The pictures are looked up once the text has been painted and the next frame has begun.
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
  const afterFirstPaint = async () => {
    await frame();
    await frame();
    vi.advanceTimersByTime(1);
    await settle();
  };
  const placeholder = () => editor!.view.dom.querySelector(".image-figure-placeholder");

  test.each([
    ["no asset and no import id", { assetId: "" }, "Image not found"],
    ["no asset but an import id", { assetId: "", importId: "x" }, "Loading image…"],
  ])("%s: %s", (_label, attrs, text) => {
    answers = () => "/never";
    open(figure(attrs));
    expect(placeholder()!.textContent).toBe(text);
  });

  test("a fast answer shows the preview without a placeholder", async () => {
    const asked: unknown[] = [];
    answers = (command, args) => {
      asked.push(args);
      return command === "asset_path" && args.preferPreview ? "/vault/previews/a1.png" : null;
    };
    open(figure());
    await settle();
    expect(asked).toEqual([]);
    // Nor in the task after the first frame: the frame after it is not held by the look-ups.
    await frame();
    vi.advanceTimersByTime(1);
    await settle();
    expect(asked).toEqual([]);
    await afterFirstPaint();
    expect(asked).toHaveLength(1);
    expect(placeholder()).toBeNull();
    expect(editor!.view.dom.querySelector("img.image-figure-img")!.getAttribute("src")).toContain(encodeURIComponent("/vault/previews/a1.png"));
  });

  test("a preview still being made waits, offers the original after 30 s, and shows when announced", async () => {
    let ready = false;
    answers = (_command, args) => {
      if (args.preferPreview && !ready) throw { code: "PreviewPending", message: "pending" };
      return args.preferPreview ? "/p/a1.png" : "/o/a1.png";
    };
    open(figure());
    await afterFirstPaint();
    expect(placeholder()!.classList.contains("image-figure-placeholder-loading")).toBe(true);
    window.dispatchEvent(new CustomEvent("velmor:preview-ready", { detail: "other" }));
    await settle();
    expect(placeholder()).not.toBeNull();
    vi.advanceTimersByTime(30_000);
    expect(placeholder()!.classList.contains("image-figure-placeholder-pending")).toBe(true);
    expect(placeholder()!.querySelector(".image-figure-load-original")!.textContent).toBe("Load original");
    ready = true;
    window.dispatchEvent(new CustomEvent("velmor:preview-ready", { detail: "a1" }));
    await settle();
    expect(placeholder()).toBeNull();
    expect(editor!.view.dom.querySelector("img")!.getAttribute("src")).toContain(encodeURIComponent("/p/a1.png"));
  });

  test("a preview that fails falls back to the stored image; a missing one says so", async () => {
    answers = (_command, args) => {
      if (args.preferPreview) throw { code: "NotFound" };
      if (args.assetId === "gone") throw { code: "NotFound" };
      return "/o/a1.png";
    };
    open(figure(), figure({ assetId: "gone" }));
    await afterFirstPaint();
    const images = editor!.view.dom.querySelectorAll(".image-figure");
    expect(images[0].querySelector("img")!.getAttribute("src")).toContain(encodeURIComponent("/o/a1.png"));
    expect(images[1].querySelector(".image-figure-placeholder")!.textContent).toBe("Image not found");
  });
});

describe("reading command failures and clipboards", () => {
  test.each([
    [{ code: "PreviewPending" }, "PreviewPending"],
    [{ error: { code: "NotFound" } }, "NotFound"],
    ["preview PreviewPending for a1", "PreviewPending"],
    ['{"code":"NotFound"}', "NotFound"],
    [new Error("PreviewPending"), "PreviewPending"],
    ["plain", ""],
  ])("%j has the code %j", (error, code) => {
    expect(failureCode(error)).toBe(code);
  });

  const clip = (data: Record<string, string>, files: File[] = []) => ({
    types: Object.keys(data),
    getData: (type: string) => data[type] ?? "",
    files,
  });
  test.each([
    ["a file URL of a photo", clip({ "text/uri-list": "# comment\nfile:///home/u/My%20Photo.JPG" }), true, true],
    ["a path in angle brackets", clip({ "text/plain": "</tmp/shot.webp>" }), true, true],
    ["a path to a document", clip({ "text/plain": "/tmp/notes.txt" }), false, false],
    ["a web address", clip({ "text/plain": "https://x.org/a.png" }), false, false],
    ["an image type", clip({ "image/png": "" }), false, true],
    ["the figure payload type", clip({ "application/x-velmor-image-figure": "{}" }), false, true],
    ["a URI list of documents, in the desktop program", clip({ "text/uri-list": "file:///tmp/a.pdf" }), false, true],
    ["plain text", clip({ "text/plain": "hello" }), false, false],
  ])("%s", (_label, data, reference, hint) => {
    expect(hasImageFileReference(data)).toBe(reference);
    expect(hasImageHint(data, true)).toBe(hint);
    expect(onlyTheSystemClipboardCanTell(data, true)).toBe(false);
  });

  test("a paste showing nothing at all (an image-only clipboard) asks the system clipboard, in the desktop program only", () => {
    expect(onlyTheSystemClipboardCanTell(clip({}), true)).toBe(true);
    expect(onlyTheSystemClipboardCanTell(clip({}), false)).toBe(false);
  });
});

describe("a picture's own size", () => {
  test.each([
    ["both sides stored", { naturalWidth: 400, naturalHeight: 300 }, null, { width: 400, height: 300 }],
    ["a phone photo shown upright", { naturalWidth: 4000, naturalHeight: 3000 }, { naturalWidth: 300, naturalHeight: 400 }, { width: 3000, height: 4000 }],
    ["its smaller preview the same way round", { naturalWidth: 4000, naturalHeight: 3000 }, { naturalWidth: 800, naturalHeight: 600 }, { width: 4000, height: 3000 }],
    ["only the loaded picture", { naturalWidth: null }, { naturalWidth: 30, naturalHeight: 20 }, { width: 30, height: 20 }],
    ["one stored side, nothing loaded", { naturalWidth: 50 }, null, { width: 50, height: 1 }],
  ])("%s", (_label, attrs, image, expected) => {
    expect(naturalSizeOf(attrs, image)).toEqual(expected);
  });
});
