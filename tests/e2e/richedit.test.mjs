// Rich editing in the real program: the slash menu inserts a table, Tab walks and grows it, a
// column border drags, a misspelt word offers corrections and "Add to dictionary" outlives a
// restart, and the formatting bubble follows a selection. Screenshots land in /tmp.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, Origin, until } from "selenium-webdriver";
import { invoke, launchVelmor, waitFor, takeScreenshot } from "./harness.mjs";

const PAGE_ID = "3b9d2f6a-1c4e-4f7a-9b2d-5e8c7a6f4d21";
const SHOTS = process.env.VELMOR_SCREENSHOT_DIR ?? "/tmp";

function pageFile() {
  const text = (value) => ({ type: "text", text: value });
  return {
    schemaVersion: 1,
    id: PAGE_ID,
    title: "Rich page",
    folderId: null,
    createdAt: "2026-01-01T00:00:00+00:00",
    updatedAt: "2026-01-01T00:00:00+00:00",
    content: {
      type: "doc",
      content: [
        { type: "title", content: [text("Rich page")] },
        { type: "paragraph", content: [text("The Zorbulate engine hums quietly.")] },
        { type: "paragraph", content: [text("Plain words for bold.")] },
        { type: "paragraph" },
      ],
    },
  };
}

async function screenshot(driver, name) {
  for (const theme of ["light", "dark"]) {
    await driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
    await driver.sleep(150);
    writeFileSync(join(SHOTS, `richedit-${name}-${theme}.png`), await takeScreenshot(driver), "base64");
  }
  await driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
}

async function openPage(app) {
  await app.driver.get(`velmor://localhost/index.html?mode=editor&pageId=${PAGE_ID}`);
  await app.driver.wait(until.elementLocated(By.css(".tiptap-content")), 20000);
}

const editorScript = (body) => `const editor = document.querySelector(".tiptap-content").editor; ${body}`;

describe("rich editing", () => {
  let app;
  let pagePath;

  before(async () => {
    app = await launchVelmor();
    const root = await invoke(app.driver, "init_default_vault");
    assert.equal(root.ok, true, JSON.stringify(root));
    pagePath = join(root.value.vaultRoot, "velmor_pages", `${PAGE_ID}.json`);
    writeFileSync(pagePath, JSON.stringify(pageFile(), null, 2));
    await openPage(app);
  });
  after(async () => {
    await app?.quit();
  });

  const stored = () => JSON.parse(readFileSync(pagePath, "utf8"));

  it("turns /tab and Enter into a 3 × 3 table with a header row", async () => {
    const { driver } = app;
    await driver.executeScript(editorScript(`editor.commands.focus("end");`));
    const content = await driver.findElement(By.css(".tiptap-content"));
    await content.sendKeys("/");
    await driver.wait(until.elementLocated(By.css(".slash-menu .slash-menu-item")), 5000);
    // Every item, "Image" last.
    assert.equal((await driver.findElements(By.css(".slash-menu-item"))).length, 13);
    await screenshot(driver, "slash-menu");
    await content.sendKeys("tab");
    const labels = await driver.executeScript(`return [...document.querySelectorAll(".slash-menu-item-label")].map((e) => e.textContent)`);
    assert.deepEqual(labels, ["Table"]);
    await content.sendKeys(Key.ENTER);
    await waitFor(() => driver.executeScript(`return document.querySelectorAll(".tiptap-content table tr").length === 3`), "the table");
    const shape = await driver.executeScript(
      `return [...document.querySelectorAll(".tiptap-content table tr")].map((tr) => [...tr.children].map((c) => c.tagName))`,
    );
    assert.deepEqual(shape, [["TH", "TH", "TH"], ["TD", "TD", "TD"], ["TD", "TD", "TD"]]);
    assert.equal(await driver.executeScript(`return document.querySelector(".slash-menu")`), null);
  });

  it("moves across cells with Tab and adds a row from the last cell", async () => {
    const { driver } = app;
    const content = await driver.findElement(By.css(".tiptap-content"));
    const cells = ["h1", "h2", "h3", "a", "b", "c", "d", "e", "f"];
    for (const [index, text] of cells.entries()) {
      await content.sendKeys(text);
      if (index < cells.length - 1) await content.sendKeys(Key.TAB);
    }
    const texts = await driver.executeScript(`return [...document.querySelectorAll(".tiptap-content td, .tiptap-content th")].map((c) => c.textContent)`);
    assert.deepEqual(texts, cells);
    await content.sendKeys(Key.TAB);
    await waitFor(() => driver.executeScript(`return document.querySelectorAll(".tiptap-content table tr").length === 4`), "a fourth row");
    await content.sendKeys("new");
    const lastRow = await driver.executeScript(`return [...document.querySelectorAll(".tiptap-content table tr")][3].textContent`);
    assert.equal(lastRow, "new");
  });

  it("resizes a column by dragging its border and saves the widths once", async () => {
    const { driver } = app;
    const border = await driver.executeScript(
      `const cells = [...document.querySelectorAll(".tiptap-content th")]; const r = cells[0].getBoundingClientRect();
       return { x: Math.round(r.right - 2), y: Math.round(r.top + r.height / 2), widths: cells.map((c) => c.getBoundingClientRect().width) };`,
    );
    const actions = driver.actions({ async: true });
    await actions.move({ x: border.x - 30, y: border.y, origin: Origin.VIEWPORT }).move({ x: border.x, y: border.y, origin: Origin.VIEWPORT }).perform();
    await waitFor(() => driver.executeScript(`return document.querySelector(".tableResizeGuide--visible") !== null`), "the resize guide");
    await driver.actions({ async: true }).press().move({ x: border.x + 60, y: border.y, origin: Origin.VIEWPORT, duration: 100 }).perform();
    await screenshot(driver, "table-resize");
    await driver.actions({ async: true }).release().perform();
    const widths = await driver.executeScript(
      editorScript(`return editor.getJSON().content.find((n) => n.type === "table").content[0].content.map((c) => c.attrs.colwidth);`),
    );
    // The drag widens the first column by 60 px; the others keep the 80 px of a new table.
    assert.equal(widths.length, 3);
    const from = JSON.stringify(border.widths);
    assert.ok(Math.abs(widths[0][0] - (border.widths[0] + 60)) <= 5, `first column ${JSON.stringify(widths)} from ${from}`);
    assert.deepEqual([widths[1][0], widths[2][0]], [80, 80], `the other columns ${JSON.stringify(widths)} from ${from}`);
    await waitFor(() => {
      const saved = JSON.stringify(stored().content);
      return saved.includes('"colwidth":[') && saved.includes('"new"');
    }, "the saved table and widths");
    const undone = await driver.executeScript(
      editorScript(`editor.commands.undo(); return editor.getJSON().content.find((n) => n.type === "table").content[0].content.map((c) => c.attrs.colwidth);`),
    );
    assert.deepEqual(undone, [null, null, null]);
  });

  it("offers suggestions for a misspelt word and keeps an added word across a restart", async () => {
    const { driver } = app;
    await waitFor(() => driver.executeScript(`return document.querySelectorAll(".tiptap-content .spell-error").length > 0`), "spelling marks", { timeout: 20000 });
    const marked = await driver.executeScript(`return [...document.querySelectorAll(".spell-error")].map((e) => e.textContent)`);
    assert.ok(marked.includes("Zorbulate"), JSON.stringify(marked));
    const word = await driver.findElement(By.xpath(`//span[contains(@class,"spell-error") and text()="Zorbulate"]`));
    await driver.actions({ async: true }).contextClick(word).perform();
    await driver.wait(until.elementLocated(By.css(".context-menu")), 5000);
    const items = await driver.executeScript(`return [...document.querySelectorAll(".context-menu .context-menu-item-label")].map((e) => e.textContent)`);
    assert.ok(items.includes('Ignore "Zorbulate"') && items.includes("Add to dictionary"), JSON.stringify(items));
    assert.ok(items.indexOf("Add to dictionary") > 1, "suggestions come first");
    assert.deepEqual(items.slice(-3), ["Cut", "Copy", "Paste"]);
    await screenshot(driver, "context-menu");
    await driver.findElement(By.xpath(`//button[.//span[text()="Add to dictionary"]]`)).click();
    await waitFor(
      () => driver.executeScript(`return ![...document.querySelectorAll(".spell-error")].some((e) => e.textContent === "Zorbulate")`),
      "the word accepted",
    );
    const storedWords = await driver.executeScript(`return JSON.parse(localStorage.getItem("velmor:user-dictionary")).words`);
    assert.deepEqual(storedWords, ["zorbulate"]);

    const home = app.home;
    await app.quit({ keepHome: true });
    app = await launchVelmor({ home });
    await invoke(app.driver, "init_default_vault");
    writeFileSync(pagePath, JSON.stringify({ ...pageFile(), content: { ...pageFile().content, content: [...pageFile().content.content.slice(0, 3), { type: "paragraph", content: [{ type: "text", text: "Zorbulate twice, mispeled once." }] }] } }, null, 2));
    await openPage(app);
    await waitFor(() => app.driver.executeScript(`return document.querySelectorAll(".spell-error").length > 0`), "marks after the restart", { timeout: 20000 });
    const after = await app.driver.executeScript(`return [...document.querySelectorAll(".spell-error")].map((e) => e.textContent)`);
    assert.deepEqual(after, ["mispeled"]);
  });

  it("shows the bubble over a selection, and Control+B from it bolds once", async () => {
    const { driver } = app;
    const word = await driver.executeScript(
      editorScript(`let at = -1; editor.state.doc.descendants((n, p) => { if (at < 0 && n.isText && n.text.includes("Plain")) at = p; });
        editor.commands.focus(); editor.commands.setTextSelection(at); return at;`),
    );
    assert.ok(word > 0);
    // A real selection by the pointer: a double-click on the word.
    const target = await driver.executeScript(
      `const walker = document.createTreeWalker(document.querySelector(".tiptap-content"), NodeFilter.SHOW_TEXT);
       while (walker.nextNode()) { const i = walker.currentNode.data.indexOf("Plain"); if (i >= 0) { const r = document.createRange();
         r.setStart(walker.currentNode, i); r.setEnd(walker.currentNode, i + 5); const b = r.getBoundingClientRect();
         return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) }; } } return null;`,
    );
    // Under load a double-click can reach the page as two single clicks; the word is then
    // not selected, and the gesture is tried again.
    const bubbleShown = `const b = document.querySelector(".editor-bubble-menu"); return Boolean(b && getComputedStyle(b).visibility !== "hidden" && b.getBoundingClientRect().width > 0)`;
    for (let attempt = 0; ; attempt++) {
      await driver.actions({ async: true }).move({ x: target.x, y: target.y, origin: Origin.VIEWPORT }).doubleClick().perform();
      try {
        await waitFor(() => driver.executeScript(bubbleShown), "the bubble", { timeout: 5000 });
        break;
      } catch (error) {
        const selected = await driver.executeScript(editorScript(`const { from, to } = editor.state.selection; return editor.state.doc.textBetween(from, to);`));
        if (attempt === 2) throw new Error(`${error.message}; selected: ${JSON.stringify(selected)}`);
        await driver.executeScript(editorScript(`editor.commands.setTextSelection(${word}); return true;`));
      }
    }
    await driver.sleep(300);
    await screenshot(driver, "bubble");
    await driver.findElement(By.css(".tiptap-content")).sendKeys(Key.chord(Key.CONTROL, "b"));
    await waitFor(() => driver.executeScript(`return document.querySelectorAll(".tiptap-content strong").length === 1`), "bold text");
    assert.equal(await driver.executeScript(`return document.querySelector(".tiptap-content strong").textContent`), "Plain");
    await waitFor(() => JSON.stringify(stored().content).includes('"bold"'), "the saved bold mark");
    const active = await driver.executeScript(`return document.querySelectorAll(".editor-bubble-menu-btn--active").length`);
    assert.equal(active, 1);
  });
});
