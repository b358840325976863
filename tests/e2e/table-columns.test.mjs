// Table columns in the real program, with the real pointer at a person's pace: a never-resized
// table draws 80 px columns; dragging a border changes that column alone and the table by as much;
// a press on a border released where it was changes nothing; a table wider than the text shows a
// scroll bar (hidden during a drag) and scrolls by it. With VELMOR_SCREENSHOT_DIR set, pictures of
// a narrow table, a wide one and a drag land there in both themes at 810 and 1280 px.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { By, Origin, until } from "selenium-webdriver";
import { invoke, launchVelmor, openPageRow, pageFile, takeScreenshot, valueOf, waitFor } from "./harness.mjs";

const SHOTS = process.env.VELMOR_SCREENSHOT_DIR;
const HEIGHT = 760;
// The pauses between the steps of a gesture, one round each: from none to a slow hand.
const PACES = [0, 120, 300];

const text = (value) => ({ type: "text", text: value });
const cell = (type, value, colwidth = null) => ({
  type,
  attrs: { colspan: 1, rowspan: 1, colwidth },
  content: [{ type: "paragraph", content: value ? [text(value)] : [] }],
});
const table = (rows, widths = []) => ({
  type: "table",
  content: rows.map((row, r) => ({
    type: "tableRow",
    content: row.map((value, c) => cell(r === 0 ? "tableHeader" : "tableCell", value, widths[c] ? [widths[c]] : null)),
  })),
});
const grid = (columns, rows, name) => Array.from({ length: rows }, (_, r) => Array.from({ length: columns }, (_, c) => `${name}${r}${c}`));

const id = (n) => `7c1d2e3f-0000-4000-8000-${String(n).padStart(12, "0")}`;
const WIDTHS = [810, 1280];
// One narrow and one wide table page for each window width.
const PAGES = Object.fromEntries(
  WIDTHS.flatMap((width, n) => [
    [`narrow${width}`, pageFile(id(2 * n + 1), `Narrow table ${width}`, [{ type: "paragraph", content: [text("A table never resized:")] }, table(grid(3, 3, "n"))])],
    [`wide${width}`, pageFile(id(2 * n + 2), `Wide table ${width}`, [
      { type: "paragraph", content: [text("A table wider than the text:")] },
      table(grid(6, 3, "w"), [220, 220, 220, 220, 220, 220]),
      { type: "paragraph", content: [text("After the table.")] },
    ])],
  ]),
);

/** The pixels of a PNG screenshot (8-bit RGB or RGBA, not interlaced) as {width, height, rgba}. */
function decodePng(base64) {
  const png = Buffer.from(base64, "base64");
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 4;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString("latin1", offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8 bits a channel");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels && body[12] === 0, `a plain RGB(A) picture (colour type ${body[9]}, interlace ${body[12]})`);
    }
    if (type === "IDAT") data.push(body);
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rgba = Buffer.alloc(width * height * 4);
  const row = Buffer.alloc(stride);
  const prior = Buffer.alloc(stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i += 1) {
      const a = i >= channels ? row[i - channels] : 0;
      const b = prior[i];
      const c = i >= channels ? prior[i - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      row[i] = (line[i] + [0, a, b, (a + b) >> 1, paeth][filter]) & 255;
    }
    for (let x = 0; x < width; x += 1) {
      for (let k = 0; k < 4; k += 1) rgba[(y * width + x) * 4 + k] = k < channels ? row[x * channels + k] : 255;
    }
    row.copy(prior);
  }
  return { width, height, rgba };
}

describe("table columns", () => {
  let app;
  let d;
  let vault;

  before(async () => {
    app = await launchVelmor();
    d = app.driver;
    await d.manage().window().setRect({ width: 1280, height: HEIGHT });
    vault = valueOf(await invoke(d, "init_default_vault")).vaultRoot;
    valueOf(await invoke(d, "complete_onboarding"));
    for (const page of Object.values(PAGES)) writeFileSync(join(vault, "velmor_pages", `${page.id}.json`), JSON.stringify(page, null, 2));
    await d.get("velmor://localhost/index.html");
    await d.wait(until.elementLocated(By.css(`[data-page-drag-id="${PAGES.wide1280.id}"]`)), 20000);
  });
  after(async () => {
    await app?.quit();
  });

  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const frames = () => d.executeAsyncScript(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
  const settled = () =>
    waitFor(() => d.executeScript("return document.getAnimations().every((a) => a.playState !== 'running')"), "animations to finish");

  async function shoot(name) {
    if (!SHOTS) return;
    await settled();
    const width = await d.executeScript("return window.innerWidth");
    for (const theme of ["light", "dark"]) {
      await d.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
      await frames();
      await settled();
      writeFileSync(join(SHOTS, `table-${name}-${width}-${theme}.png`), await takeScreenshot(d), "base64");
    }
    await d.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
  }

  async function open(page) {
    await openPageRow(d, page.id);
    await pause(250);
    await frames();
  }

  // The drawn table: its width, each column's (from the header cells) and the stored widths.
  const shape = () =>
    d.executeScript(`
      const t = document.querySelector(".tiptap-content table");
      const s = t.closest(".tableScrollContainer");
      const stored = document.querySelector(".tiptap-content").editor.getJSON().content.find((n) => n.type === "table")
        .content[0].content.map((c) => c.attrs.colwidth && c.attrs.colwidth[0]);
      return { table: Math.round(t.getBoundingClientRect().width), cols: [...t.querySelectorAll("col")].map((c) => parseFloat(c.style.width)),
               cells: [...t.querySelectorAll("th")].map((c) => Math.round(c.getBoundingClientRect().width)), stored,
               scrollWidth: s.scrollWidth, clientWidth: s.clientWidth, scrollLeft: s.scrollLeft,
               gap: Math.round([...document.querySelectorAll(".tiptap-content > *")].find((b) => b.previousElementSibling === t.closest(".tableWrapper"))?.getBoundingClientRect().top - t.getBoundingClientRect().bottom),
               text: Math.round(document.querySelector(".tiptap-content").getBoundingClientRect().width) };`);

  // How many pixels of the strip below the table (where its scroll bar lies) differ from the
  // page's background: the thumb's, when a bar is shown.
  async function barPixels() {
    const strip = await d.executeScript(`const s = document.querySelector(".tiptap-content .tableScrollContainer"); const r = s.getBoundingClientRect();
      const ratio = window.devicePixelRatio; const bar = s.offsetHeight - s.clientHeight;
      return { left: Math.ceil(r.left * ratio), right: Math.floor(r.right * ratio), top: Math.ceil((r.bottom - bar) * ratio), bottom: Math.floor(r.bottom * ratio) };`);
    const { width, rgba } = decodePng(await takeScreenshot(d));
    const at = (x, y) => rgba.subarray((y * width + x) * 4, (y * width + x) * 4 + 3);
    const background = at(strip.left, strip.bottom + 1);
    let count = 0;
    for (let y = strip.top; y < strip.bottom; y += 1) {
      for (let x = strip.left; x < strip.right; x += 1) {
        const pixel = at(x, y);
        if (pixel.some((v, k) => Math.abs(v - background[k]) > 12)) count += 1;
      }
    }
    return count;
  }

  // Where the right border of header cell `col` is, just inside it.
  const border = (col) =>
    d.executeScript(`const r = document.querySelectorAll(".tiptap-content th")[arguments[0]].getBoundingClientRect();
      return { x: Math.round(r.right - 2), y: Math.round(r.top + r.height / 2) };`, col);

  // Hovers the border until the guide shows, presses, moves by `dx` in steps `pace` ms apart and
  // releases; `during` runs with the button still held.
  async function dragBorder(col, dx, pace, during) {
    const at = await border(col);
    await d.actions({ async: true }).move({ x: at.x - 30, y: at.y, origin: Origin.VIEWPORT }).move({ x: at.x, y: at.y, origin: Origin.VIEWPORT, duration: pace }).perform();
    await waitFor(() => d.executeScript(`return document.querySelector(".tableResizeGuide--visible") !== null`), "the resize guide");
    await d.actions({ async: true }).press().perform();
    await pause(pace);
    const steps = dx === 0 ? 0 : 3;
    for (let step = 1; step <= steps; step += 1) {
      await d.actions({ async: true }).move({ x: at.x + Math.round((dx * step) / steps), y: at.y, origin: Origin.VIEWPORT, duration: pace }).perform();
      await pause(pace);
    }
    if (during) await during();
    await d.actions({ async: true }).release().perform();
    await waitFor(() => d.executeScript(`return document.querySelector("[data-table-resizing]") === null`), "the drag's end");
    await frames();
  }

  for (const width of WIDTHS) {
    describe(`in a window ${width} px wide`, () => {
      before(async () => {
        await d.manage().window().setRect({ width, height: HEIGHT });
        await waitFor(async () => (await d.executeScript("return window.innerWidth")) === width, `the window ${width} px wide`);
      });

      it("draws never-resized columns at 80 px; a drag changes its column and the table alone; a press alone changes nothing", async () => {
        const page = PAGES[`narrow${width}`];
        await open(page);
        let before = await shape();
        assert.deepEqual(before.cols, [80, 80, 80], JSON.stringify(before));
        assert.deepEqual(before.cells, [80, 80, 80], JSON.stringify(before));
        assert.deepEqual(before.stored, [null, null, null]);
        assert.ok(before.scrollWidth <= before.clientWidth, `a narrow table does not scroll: ${JSON.stringify(before)}`);
        assert.equal(await barPixels(), 0, "no scroll bar under a narrow table");
        assert.equal(before.gap, 14, "the block gap after the table");
        await shoot("narrow");

        // Each round: the border of a column 50 px right, then 50 px left, then a press alone.
        for (const [round, pace] of PACES.entries()) {
          const col = round % 3;
          let midDrag = null;
          await dragBorder(col, 50, pace, async () => {
            midDrag = await shape();
            if (round === 0) await shoot("narrow-dragging");
          });
          const wider = await shape();
          const grown = before.cells.map((w, i) => (i === col ? w + 50 : w));
          assert.deepEqual(wider.cells, grown, `round ${round}, column ${col} 50 px right: ${JSON.stringify(wider)} from ${JSON.stringify(before)}`);
          assert.deepEqual(wider.stored, grown, `round ${round}: stored ${JSON.stringify(wider.stored)}`);
          assert.equal(wider.table, before.table + 50, `round ${round}: the table ${wider.table} px from ${before.table}`);
          assert.deepEqual(midDrag.cells, grown, "the preview during the drag");

          await dragBorder(col, -50, pace);
          const back = await shape();
          assert.deepEqual(back.cells, before.cells, `round ${round}, column ${col} 50 px left: ${JSON.stringify(back)}`);
          assert.equal(back.table, before.table, `round ${round}: the table after the drag back`);

          await dragBorder((col + 1) % 3, 0, pace);
          const pressed = await shape();
          assert.deepEqual(pressed.cells, before.cells, `round ${round}: a press without a move: ${JSON.stringify(pressed)}`);
          assert.equal(pressed.table, before.table, `round ${round}: the table after a press without a move`);
          before = pressed;
        }
        // Below the minimum the column stops at 80 px.
        await dragBorder(1, -120, 0);
        const least = await shape();
        assert.deepEqual(least.cells, [80, 80, 80], JSON.stringify(least));
        // The widths reached the page file.
        await waitFor(() => JSON.stringify(JSON.parse(readFileSync(join(vault, "velmor_pages", `${page.id}.json`), "utf8")).content).includes('"colwidth":[80]'), "the saved widths");
      });

      it("shows a scroll bar on a table wider than the text, hides it during a drag, and scrolls by it", async () => {
        await open(PAGES[`wide${width}`]);
        const wide = await shape();
        assert.deepEqual(wide.cols, [220, 220, 220, 220, 220, 220]);
        assert.ok(wide.scrollWidth > wide.clientWidth, `the table is wider than its container: ${JSON.stringify(wide)}`);
        assert.ok(wide.clientWidth <= wide.text + 1, `the container keeps to the text: ${JSON.stringify(wide)}`);
        const thumb = await barPixels();
        assert.ok(thumb > 100, `a scroll bar is shown: ${thumb} pixels of it`);
        assert.equal(wide.gap, 14, "the block gap after the table, the bar lying in it");
        const pane = await d.executeScript(`const p = document.querySelector(".editor-content-area"); return p.scrollWidth <= p.clientWidth`);
        assert.equal(pane, true, "the pane itself does not scroll sideways");
        await shoot("wide");

        let during = null;
        await dragBorder(0, 40, 0, async () => {
          during = { shape: await shape(), bar: await barPixels() };
          await shoot("wide-dragging");
        });
        assert.equal(during.bar, 0, "no scroll bar during the drag");
        assert.equal(during.shape.gap, 14, "the text below stays where it was during the drag");
        const after = await shape();
        assert.deepEqual(after.cells, [260, 220, 220, 220, 220, 220]);
        assert.equal(after.table, wide.table + 40);
        assert.ok((await barPixels()) > 100, "the scroll bar is back after the drag");

        // The thumb dragged with the pointer scrolls the table, at every pace.
        for (const pace of PACES) {
          const thumb = await d.executeScript(`const s = document.querySelector(".tiptap-content .tableScrollContainer"); s.scrollLeft = 0;
            const r = s.getBoundingClientRect(); return { x: Math.round(r.left + 20), y: Math.round(r.bottom - (s.offsetHeight - s.clientHeight) / 2) };`);
          await frames();
          await d.actions({ async: true }).move({ x: thumb.x, y: thumb.y, origin: Origin.VIEWPORT }).press().perform();
          await pause(pace);
          await d.actions({ async: true }).move({ x: thumb.x + 120, y: thumb.y, origin: Origin.VIEWPORT, duration: pace }).perform();
          await pause(pace);
          await d.actions({ async: true }).release().perform();
          const scrolled = await waitFor(async () => {
            const now = await shape();
            return now.scrollLeft > 0 ? now : null;
          }, `the table scrolled by its bar (pace ${pace} ms)`);
          if (pace === PACES[PACES.length - 1]) await shoot("wide-scrolled");
          assert.ok(scrolled.scrollLeft > 0);
        }
      });
    });
  }
});
