// Input that must never be lost, with real keys and pointer at a person's speed: a click on a
// row right after a keystroke, keys typed on the X display (xdotool) and a row clicked before
// they have all reached the page, a duplicate right after typing, and a click that closes a
// dialog.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { launchVelmor, openPageRow, shell, valueOf, waitFor, xdotool } from "./harness.mjs";
import { markOnboarded, pageId, writeVault } from "./core-vault.mjs";

const PAGES = 12;

describe("lost input", () => {
  let app;
  let d;
  let pagesDir;

  before(async () => {
    const home = mkdtempSync(join(tmpdir(), "velmor-lost-"));
    // Long pages keep a write in flight long enough to act during it.
    pagesDir = writeVault(home, PAGES, { paragraphs: 400 });
    markOnboarded(home);
    app = await launchVelmor({ home });
    d = app.driver;
    await d.manage().window().setRect({ width: 1100, height: 760 });
    await waitFor(() => d.executeScript(`return document.querySelectorAll("[data-page-drag-id]").length === ${PAGES}`), "every row");
  });
  after(async () => {
    await app?.quit();
  });

  const stored = (n) => JSON.parse(readFileSync(join(pagesDir, `${pageId(n)}.json`), "utf8"));
  const openId = () => d.executeScript(`return document.querySelector(".page-editor")?.dataset.page ?? null`);
  const rowOf = (id) => d.findElement(By.css(`[data-page-drag-id="${id}"] .page-row-main`));
  // The editor puts the caret at its start once it is ready: on a busy machine that can come
  // after a caret put at the end too early.
  const focusEnd = () =>
    waitFor(
      () =>
        d.executeScript(`const editor = document.querySelector(".tiptap-content").editor;
          editor.commands.focus("end");
          return new Promise((r) => setTimeout(() => r(editor.isFocused && editor.state.selection.from === editor.state.doc.content.size - 1), 100));`),
      "the caret at the end of the page",
    );
  // Page files only: a save's temporary file may be listed and renamed away before it is read.
  const pageTitles = () =>
    readdirSync(pagesDir)
      .filter((name) => /^[0-9a-f-]+\.json$/.test(name))
      .map((name) => JSON.parse(readFileSync(join(pagesDir, name), "utf8")).title);

  it("opens the page of every row clicked right after a keystroke, as the page is being written", async () => {
    const rounds = [0, 0, 10, 30, 60, 100, 0, 20];
    for (const [i, gap] of rounds.entries()) {
      const from = 1;
      const to = 2 + (i % 2);
      await openPageRow(d, pageId(from));
      await focusEnd();
      const target = await rowOf(pageId(to));
      // A first key, then the autosave's write 800 ms later: the next key comes as soon as the
      // file holds the first, and the click (pressed for 80 ms) `gap` ms after that key.
      await d.actions().sendKeys(`a${i}`).perform();
      await waitFor(() => JSON.stringify(stored(from).content).includes(`a${i}`), "the autosave's write", { interval: 1 });
      await d.actions().sendKeys(`k${i}`).pause(gap).move({ origin: target }).press().pause(80).release().perform();
      await waitFor(async () => (await openId()) === pageId(to), `page ${to} open after a click ${gap} ms after a key (round ${i})`, {
        timeout: 8000,
      });
      await waitFor(() => JSON.stringify(stored(from).content).includes(`a${i}k${i}`), `the keys of round ${i} on disk`, { timeout: 8000 });
    }
  });

  // Where an element's centre is in the main window's X window, for xdotool.
  async function pointAt(selector) {
    const main = valueOf(await shell(d, "automation.windows")).windows.find((w) => w.label === "main");
    const rect = await d.executeScript(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
      selector,
    );
    return { xid: String(main.xid), x: String(Math.round(main.viewX + rect.x)), y: String(Math.round(main.viewY + rect.y)) };
  }
  const editorText = () => d.executeScript(`return document.querySelector(".page-editor .tiptap-content")?.editor?.getText() ?? null`);
  const fileText = (n) => readFileSync(join(pagesDir, `${pageId(n)}.json`), "utf8");

  // The view hands keys and pointer presses to the page through separate queues: a click
  // pressed while typed keys are still on their way would reach the page first.
  it("keeps every key typed before a row is clicked in the page typed in, the clicked page untouched", async () => {
    const gaps = [0, 0, 10, 20, 30, 40, 50, 60, 80, 100, 120, 140, 160, 180, 200, 0];
    const letters = "abcdefghijklmnopqrstuvwxyz";
    for (const [i, gap] of gaps.entries()) {
      const from = 8 + (i % 2);
      const to = 10 + (i % 2);
      await openPageRow(d, pageId(from));
      await focusEnd();
      const clickedBefore = fileText(to);
      const typed = ` ${letters[i]}${letters.slice(i % 10, i % 10 + 9)}${letters[(i + 5) % 26]}`;
      assert.equal(typed.length, 12);
      const row = await pointAt(`[data-page-drag-id="${pageId(to)}"] .page-row-main`);
      await xdotool("mousemove", "--window", row.xid, row.x, row.y);
      await xdotool("type", "--delay", "12", typed);
      if (gap) await new Promise((r) => setTimeout(r, gap));
      await xdotool("click", "1");
      await waitFor(async () => (await openId()) === pageId(to), `page ${to} open (round ${i}, ${gap} ms)`, { timeout: 8000 });
      await waitFor(() => JSON.stringify(stored(from).content).includes(typed.trim()), `"${typed}" in page ${from} on disk (round ${i}, ${gap} ms; text ${JSON.stringify(stored(from).title)})`, { timeout: 8000 });
      const shown = await editorText();
      for (const ch of typed.trim()) assert.ok(!shown.startsWith(ch), `a typed key in page ${to}'s title (round ${i}): ${shown.slice(0, 30)}`);
      assert.equal(fileText(to), clickedBefore, `page ${to}'s file changed (round ${i}, ${gap} ms)`);
    }
    // A late write would land after the last check.
    await new Promise((r) => setTimeout(r, 1200));
    for (const n of [10, 11]) assert.equal(stored(n).title, `Note ${n}`);
  });

  // A right-click on the row, then the item, with real pointer input.
  async function chooseFromRowMenu(id, label) {
    await d.actions().contextClick(await rowOf(id)).perform();
    const item = await waitFor(async () => {
      const found = await d.findElements(By.xpath(`//button[@role='menuitem'][.//span[normalize-space(.)='${label}']]`));
      return found[0] && (await found[0].isDisplayed()) ? found[0] : null;
    }, `the menu item ${label}`);
    // The menu scales in over 0.14 s; a click during that lands beside the moving item.
    await new Promise((r) => setTimeout(r, 250));
    await d.actions().move({ origin: item }).press().release().perform();
  }

  // Keys still on their way when the row is right-clicked, then Duplicate at once.
  it("a duplicate made right after typing holds every key, and so does its page", async () => {
    for (const round of [1, 2, 3]) {
      await openPageRow(d, pageId(12));
      await focusEnd();
      const typed = ` DUPTEST${round}`;
      const row = await pointAt(`[data-page-drag-id="${pageId(12)}"] .page-row-main`);
      await xdotool("mousemove", "--window", row.xid, row.x, row.y);
      await xdotool("type", "--delay", "12", typed);
      await xdotool("click", "3");
      const item = await waitFor(async () => {
        const found = await d.findElements(By.xpath(`//button[@role='menuitem'][.//span[normalize-space(.)='Duplicate']]`));
        return found[0] && (await found[0].isDisplayed()) ? found[0] : null;
      }, "the menu item Duplicate");
      await new Promise((r) => setTimeout(r, 200));
      await d.actions().move({ origin: item }).press().release().perform();
      const title = `Note 12 (${round})`;
      await waitFor(() => pageTitles().includes(title), `the file of ${title}`);
      const copy = () =>
        readdirSync(pagesDir)
          .filter((name) => /^[0-9a-f-]+\.json$/.test(name))
          .map((name) => JSON.parse(readFileSync(join(pagesDir, name), "utf8")))
          .find((page) => page.title === title);
      await waitFor(() => JSON.stringify(stored(12).content).includes(typed.trim()), `"${typed}" in the page (round ${round}): ${JSON.stringify(stored(12).content).slice(-80)}`, { timeout: 8000 });
      // The copy's file is made first, its content written after.
      await waitFor(() => JSON.stringify(copy().content).includes(typed.trim()), `"${typed}" in the copy (round ${round}): ${JSON.stringify(copy().content).slice(-80)}`, { timeout: 8000 });
    }
  });

  it("opens a duplicate at once", async () => {
    for (const round of [1, 2]) {
      await openPageRow(d, pageId(6));
      await chooseFromRowMenu(pageId(6), "Duplicate");
      const title = `Note 6 (${round})`;
      await waitFor(() => pageTitles().includes(title), `the file of ${title}`);
      // The page it was made from is open until then: wait for the duplicate's own title.
      await waitFor(
        async () =>
          (await d.executeScript(`return document.querySelector(".page-editor .tiptap-content")?.editor?.state.doc.firstChild.textContent ?? null`)) === title,
        `${title} in the editor`,
      );
      // Still open once the lists have settled.
      await new Promise((r) => setTimeout(r, 600));
      assert.equal(await d.executeScript(`return document.querySelector(".page-editor .tiptap-content")?.editor?.state.doc.firstChild.textContent ?? null`), title);
    }
  });

  it("a click that closes the Info dialog reaches nothing behind it", async () => {
    await openPageRow(d, pageId(7));
    const blocks = () => d.executeScript(`return document.querySelector(".tiptap-content").editor.state.doc.childCount`);
    const before = await blocks();
    const editorArea = await d.findElement(By.css(".editor-content-area"));
    for (const [x, y] of [[0, 200], [0, -200], [300, 0]]) {
      await chooseFromRowMenu(pageId(7), "Info");
      await waitFor(async () => (await d.findElements(By.css(".modal-overlay"))).length > 0, "the Info dialog");
      await d.actions().move({ origin: editorArea, x, y }).press().pause(60).release().perform();
      await waitFor(async () => (await d.findElements(By.css(".modal-overlay"))).length === 0, "the dialog closed");
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await blocks(), before, `blocks after a click at ${x},${y}`);
    }
    await new Promise((r) => setTimeout(r, 1200));
    assert.equal(stored(7).content.content.length, before);
  });
});
