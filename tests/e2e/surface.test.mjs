// The writing surface in the real program, at a narrow and a wide window: one column of the
// page width for every note, presses beside a line reaching it, long unbreakable lines wrapped,
// notes opening at their top, no scroll bar without something to scroll, and new tables drawn
// at 80 px a column. Pointer and keys are real input through the driver's actions. With
// VELMOR_SCREENSHOT_DIR set, pictures of each case land there in both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, Origin, until } from "selenium-webdriver";
import { invoke, launchVelmor, pageFile, takeScreenshot, valueOf, waitFor } from "./harness.mjs";

const SHOTS = process.env.VELMOR_SCREENSHOT_DIR;
const WIDTHS = [810, 1280];
const HEIGHT = 760;

const text = (value) => ({ type: "text", text: value });
const paragraph = (value) => (value ? { type: "paragraph", content: [text(value)] } : { type: "paragraph" });
const LONG_URL = `https://example.com/${"very-long-path-segment/".repeat(14)}index.html?query=${"x".repeat(60)}`;
const BADGE = `[![build](https://img.shields.io/github/actions/workflow/status/example/project/ci.yml?branch=main&style=flat-square&logo=github)](https://github.com/example/project/actions/workflows/ci.yml)`;


const id = (n) => `5a7e0c3d-0000-4000-8000-${String(n).padStart(12, "0")}`;
const PAGES = {
  short: pageFile(id(1), "Short", [paragraph("milk")]),
  long: pageFile(id(2), "Long note", Array.from({ length: 50 }, (_, i) => paragraph(`Line ${i + 1}: enough words in this paragraph to wrap across the column once or twice in a narrow window.`))),
  other: pageFile(id(3), "Other long note", Array.from({ length: 40 }, (_, i) => paragraph(`Other ${i + 1}: more words for a second note long enough to scroll in any window.`))),
  wide: pageFile(id(4), "Wide", [
    paragraph("A link and a badge that no space breaks:"),
    paragraph(LONG_URL),
    { type: "paragraph", content: [{ ...text(LONG_URL), marks: [{ type: "link", attrs: { href: LONG_URL } }] }] },
    paragraph(BADGE),
  ]),
  click: pageFile(id(5), "Click", [paragraph("milk"), paragraph("eggs and bread")]),
  typing: pageFile(id(6), "Typing", [paragraph("tea")]),
  table810: pageFile(id(7), "Table 810", [paragraph("")]),
  table1280: pageFile(id(8), "Table 1280", [paragraph("")]),
};

describe("the writing surface", () => {
  let app;
  let d;

  before(async () => {
    app = await launchVelmor();
    d = app.driver;
    await d.manage().window().setRect({ width: WIDTHS[0], height: HEIGHT });
    const vault = valueOf(await invoke(d, "init_default_vault")).vaultRoot;
    valueOf(await invoke(d, "complete_onboarding"));
    for (const page of Object.values(PAGES)) {
      writeFileSync(join(vault, "velmor_pages", `${page.id}.json`), JSON.stringify(page, null, 2));
    }
    await d.get("velmor://localhost/index.html");
    await d.wait(until.elementLocated(By.css(`[data-page-drag-id="${PAGES.table1280.id}"]`)), 20000);
  });
  after(async () => {
    await app?.quit();
  });

  const frames = () => d.executeAsyncScript(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);

  // Opens a note by a real click on its row, as a person would, and lets it settle.
  async function open(page) {
    await d.findElement(By.css(`[data-page-drag-id="${page.id}"] .page-row-main`)).click();
    await waitFor(
      () => d.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${page.id}"] .tiptap-content')?.editor)`),
      `the editor of ${page.title}`,
    );
    // The editor takes the focus on the next turn and frame; measure after that.
    await new Promise((r) => setTimeout(r, 250));
    await frames();
  }

  // The pane, the column (the text element) and the page width's measure.
  const layout = () =>
    d.executeScript(`
      const pane = document.querySelector(".editor-content-area");
      const text = document.querySelector(".tiptap-content");
      const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width }; };
      const style = getComputedStyle(pane);
      const room = pane.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      return { pane: { ...box(pane), clientWidth: pane.clientWidth, scrollWidth: pane.scrollWidth, clientHeight: pane.clientHeight,
                       scrollHeight: pane.scrollHeight, scrollTop: pane.scrollTop, room },
               column: box(text) };`);

  const click = (x, y) =>
    d.actions({ async: true }).move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT }).press().release().perform();
  const type = (keys) => d.actions({ async: true }).sendKeys(keys).perform();
  const paragraphs = () => d.executeScript(`return [...document.querySelectorAll(".tiptap-content > p")].map((p) => p.textContent)`);
  // The box of a paragraph's text (not of its block, which spans the column).
  const textBox = (index) =>
    d.executeScript(
      `const p = document.querySelectorAll(".tiptap-content > p")[arguments[0]]; const range = document.createRange();
       range.selectNodeContents(p); const r = range.getBoundingClientRect();
       return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, middle: (r.top + r.bottom) / 2 };`,
      index,
    );

  const settled = () =>
    waitFor(() => d.executeScript("return document.getAnimations().every((a) => a.playState !== 'running')"), "animations to finish");

  async function shoot(name, width) {
    if (!SHOTS) return;
    await settled();
    for (const theme of ["light", "dark"]) {
      await d.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
      await frames();
      // The sidebar's colours move over a short transition.
      await settled();
      writeFileSync(join(SHOTS, `${name}-${width}-${theme}.png`), await takeScreenshot(d), "base64");
    }
    await d.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
  }

  for (const width of WIDTHS) {
    describe(`in a window ${width} px wide`, () => {
      before(async () => {
        await d.manage().window().setRect({ width, height: HEIGHT });
        await waitFor(async () => (await d.executeScript("return window.innerWidth")) === width, `the window ${width} px wide`);
      });

      it("gives every note the same column of the page width, which stays put while typing", async () => {
        await open(PAGES.long);
        const long = await layout();
        await shoot("long", width);
        await open(PAGES.short);
        const short = await layout();
        await shoot("short", width);
        const measure = Math.min(760, short.pane.room);
        assert.ok(Math.abs(short.column.width - measure) <= 1, `short note's column ${short.column.width} px, measure ${measure} px`);
        assert.ok(Math.abs(long.column.width - short.column.width) <= 0.5, `widths ${long.column.width} / ${short.column.width}`);
        assert.ok(Math.abs(long.column.left - short.column.left) <= 0.5, `left edges ${long.column.left} / ${short.column.left}`);

        await open(PAGES.typing);
        const [before] = await paragraphs();
        const start = (await layout()).column;
        const line = await textBox(0);
        await click(line.right - 1, line.middle);
        const lefts = [];
        for (const word of [" and", " toast", " with", " marmalade", " and", " butter", " please"]) {
          await type(word);
          lefts.push((await layout()).column.left);
        }
        assert.equal((await paragraphs())[0], `${before} and toast with marmalade and butter please`);
        assert.deepEqual(lefts.map((left) => Math.round(left - start.left)), lefts.map(() => 0), `left edges while typing ${JSON.stringify(lefts)} from ${start.left}`);
      });

      it("puts the caret on a line when the press lands to its right or in the margin beside it", async () => {
        await open(PAGES.click);
        const [first, second] = await paragraphs();
        const { column, pane } = await layout();
        const milk = await textBox(0);
        // To the right of a short line (inside the column of the page width).
        assert.ok(milk.right + 150 < pane.left + pane.clientWidth, "room right of the line");
        await click(milk.right + 150, milk.middle);
        await type("Z");
        assert.equal((await paragraphs())[0], `${first}Z`);
        // In the margin left of the column, level with the second line.
        const eggs = await textBox(1);
        const leftMargin = Math.max(pane.left + 4, column.left - 20);
        await click(leftMargin, eggs.middle);
        await type("Y");
        assert.equal((await paragraphs())[1], `Y${second}`);
        // In the margin right of the column, level with the first line.
        const rightMargin = Math.min(pane.left + pane.clientWidth - 4, column.right + 20);
        assert.ok(rightMargin > column.right, "a margin right of the column");
        await click(rightMargin, milk.middle);
        await type("X");
        assert.equal((await paragraphs())[0], `${first}ZX`);
      });

      it("wraps a long unbreakable line at the column's edge, so nothing is clipped", async () => {
        await open(PAGES.wide);
        const { pane, column } = await layout();
        await shoot("wide", width);
        assert.ok(pane.scrollWidth <= pane.clientWidth, `pane scrolls sideways: ${pane.scrollWidth} > ${pane.clientWidth}`);
        const text = await d.executeScript(`const e = document.querySelector(".tiptap-content"); return { scrollWidth: e.scrollWidth, clientWidth: e.clientWidth }`);
        assert.ok(text.scrollWidth <= text.clientWidth, `text overflows: ${JSON.stringify(text)}`);
        const visibleRight = pane.left + pane.clientWidth;
        for (const index of [1, 2, 3]) {
          const box = await textBox(index);
          assert.ok(box.right <= Math.min(column.right, visibleRight) + 0.5, `line ${index} ends at ${box.right}, column ends at ${column.right}, pane at ${visibleRight}`);
          assert.ok(box.left >= column.left - 0.5, `line ${index} starts at ${box.left}`);
        }
      });

      it("opens a long note at its top, though the note before was scrolled", async () => {
        await open(PAGES.long);
        await d.executeScript(`document.querySelector(".editor-content-area").scrollTop = 900`);
        await open(PAGES.other);
        const { pane } = await layout();
        assert.equal(pane.scrollTop, 0);
        const title = await d.executeScript(`const r = document.querySelector('h1[data-type="title"]').getBoundingClientRect(); return { top: r.top, bottom: r.bottom }`);
        assert.ok(title.top >= pane.top && title.bottom <= pane.bottom, `title ${JSON.stringify(title)} within the pane ${pane.top}..${pane.bottom}`);
      });

      it("shows a short note without a scroll bar, in a low window too", async () => {
        // In a low window the room kept below the text must not outgrow the pane.
        try {
          for (const height of [HEIGHT, 500]) {
            await d.manage().window().setRect({ width, height });
            await new Promise((r) => setTimeout(r, 400));
            await open(PAGES.short);
            const short = (await layout()).pane;
            assert.ok(short.scrollHeight <= short.clientHeight, `a short note scrolls at ${height} px: ${short.scrollHeight} > ${short.clientHeight}`);
          }
        } finally {
          await d.manage().window().setRect({ width, height: HEIGHT });
        }
      });

      it("draws a new table at 80 px a column and widens the table with a column it resizes", async () => {
        const page = width === WIDTHS[0] ? PAGES.table810 : PAGES.table1280;
        await open(page);
        const empty = await d.executeScript(`const r = document.querySelectorAll(".tiptap-content > p")[0].getBoundingClientRect(); return { x: r.left + 10, y: (r.top + r.bottom) / 2 }`);
        await click(empty.x, empty.y);
        const before = (await layout()).column;
        await type("/table");
        await d.wait(until.elementLocated(By.css(".slash-menu .slash-menu-item")), 5000);
        // The pane stops scrolling while the menu is open; its column must not move for that.
        const withMenu = (await layout()).column;
        assert.deepEqual([withMenu.left, withMenu.width], [before.left, before.width], "the column with the slash menu open");
        await type(Key.ENTER);
        await waitFor(() => d.executeScript(`return document.querySelectorAll(".tiptap-content table tr").length === 3`), "the table");
        await type("Tomatoes");
        await type(Key.TAB);
        await type("Cucumbers");
        await frames();
        const shape = await d.executeScript(`
          const table = document.querySelector(".tiptap-content table").getBoundingClientRect();
          const cells = [...document.querySelectorAll(".tiptap-content th")].map((c) => c.getBoundingClientRect().width);
          return { table: table.width, cells };`);
        await shoot("table", width);
        assert.deepEqual(shape.cells, [80, 80, 80], `the new table's columns: ${JSON.stringify(shape)}`);

        // Dragging the first border 40 px right widens that column and the table by 40 px; the
        // others keep theirs.
        const border = await d.executeScript(
          `const cells = [...document.querySelectorAll(".tiptap-content th")]; const r = cells[0].getBoundingClientRect();
           return { x: Math.round(r.right - 2), y: Math.round(r.top + r.height / 2), widths: cells.map((c) => c.getBoundingClientRect().width) };`,
        );
        await d.actions({ async: true }).move({ x: border.x - 30, y: border.y, origin: Origin.VIEWPORT }).move({ x: border.x, y: border.y, origin: Origin.VIEWPORT }).perform();
        await waitFor(() => d.executeScript(`return document.querySelector(".tableResizeGuide--visible") !== null`), "the resize guide");
        await d.actions({ async: true }).press().move({ x: border.x + 40, y: border.y, origin: Origin.VIEWPORT, duration: 100 }).release().perform();
        const stored = await waitFor(
          () => d.executeScript(`const t = document.querySelector(".tiptap-content").editor.getJSON().content.find((n) => n.type === "table");
                                 const w = t.content[0].content.map((c) => c.attrs.colwidth); return w.every(Boolean) ? w : null;`),
          "the stored widths",
        );
        assert.ok(Math.abs(stored[0][0] - (border.widths[0] + 40)) <= 4, `first column ${JSON.stringify(stored)} from ${JSON.stringify(border.widths)}`);
        for (const col of [1, 2]) assert.equal(stored[col][0], border.widths[col], `column ${col}: ${JSON.stringify(stored)} from ${JSON.stringify(border.widths)}`);
        const after = await d.executeScript(`const s = document.querySelector(".tiptap-content .tableScrollContainer"); const p = document.querySelector(".editor-content-area");
          return { table: document.querySelector(".tiptap-content table").getBoundingClientRect().width, scrolls: s.scrollWidth > s.clientWidth, pane: p.scrollWidth <= p.clientWidth };`);
        assert.ok(Math.abs(after.table - (shape.table + 40)) <= 4, `table ${after.table} px after the drag, ${shape.table} px before`);
        assert.equal(after.scrolls, false, "the table still fits its column");
        await shoot("table-resized", width);
        assert.equal(after.pane, true, "the pane itself does not scroll sideways");
      });
    });
  }
});
