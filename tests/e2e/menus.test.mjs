// The sidebar's menus and hover tooltips in the real program, with real key and pointer input:
// an open menu owns the keyboard, and a tooltip goes when its row goes or the pointer leaves.
import { afterEach, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, Origin } from "selenium-webdriver";
import { invoke, launchVelmor, openPageRow, pageFile, valueOf, waitFor, takeScreenshot } from "./harness.mjs";

const SHOTS = process.env.VELMOR_SCREENSHOTS;
const TABLE_PAGE = "5d0c1a2b-3e4f-4a5b-8c6d-7e8f9a0b1c2d";
const OTHER_PAGE = "6e1d2b3c-4f5a-4b6c-9d7e-8f9a0b1c2d3e";
const text = (value) => ({ type: "text", text: value });
const cell = (value) => ({ type: "tableCell", content: [{ type: "paragraph", content: value ? [text(value)] : undefined }] });

describe("menus and tooltips", () => {
  let app;
  let d;
  let vault;

  beforeEach(async () => {
    app = await launchVelmor();
    d = app.driver;
    await d.manage().window().setRect({ width: 1100, height: 760 });
    vault = valueOf(await invoke(d, "init_default_vault")).vaultRoot;
    valueOf(await invoke(d, "complete_onboarding"));
    const pages = join(vault, "velmor_pages");
    writeFileSync(
      join(pages, `${TABLE_PAGE}.json`),
      JSON.stringify(
        pageFile(TABLE_PAGE, "Budget", [
          { type: "paragraph", content: [text("Costs below.")] },
          { type: "table", content: [{ type: "tableRow", content: [cell("rent"), cell("900")] }, { type: "tableRow", content: [cell("food"), cell("")] }] },
          { type: "paragraph" },
        ]),
      ),
    );
    writeFileSync(join(pages, `${OTHER_PAGE}.json`), JSON.stringify(pageFile(OTHER_PAGE, "Groceries", [{ type: "paragraph", content: [text("Budget for the week.")] }])));
    await d.navigate().refresh();
    await waitFor(async () => (await d.findElements(By.css(`[data-page-drag-id="${TABLE_PAGE}"]`))).length > 0, "the page rows");
  });
  afterEach(async () => {
    await app?.quit();
  });

  const pagesDir = () => join(vault, "velmor_pages");
  const pageCount = () => readdirSync(pagesDir()).filter((n) => n.endsWith(".json")).length;
  const editorState = () =>
    d.executeScript(`const e = document.querySelector(".tiptap-content").editor;
      return { text: e.state.doc.textContent, rows: document.querySelectorAll(".tiptap-content table tr").length,
               blocks: e.state.doc.childCount };`);
  const menuShown = async () => (await d.findElements(By.css(".context-menu"))).length > 0;
  const waitMenu = () =>
    waitFor(async () => (await d.findElements(By.css(".context-menu"))).length > 0 && d.findElement(By.css(".context-menu")).isDisplayed(), "an open menu");
  const focusedLabel = () => d.executeScript(`return document.activeElement?.closest("[role=menuitem]")?.textContent ?? null`);
  const shot = async (name) => {
    if (!SHOTS) return;
    await waitFor(() => d.executeScript("return document.getAnimations().every((a) => a.playState !== 'running')"), "animations to finish");
    writeFileSync(join(SHOTS, `${name}.png`), await takeScreenshot(d), "base64");
  };
  // The caret in the empty cell of the table, put there by a click.
  const caretInTable = async () => {
    await openPageRow(d, TABLE_PAGE);
    const cells = await d.findElements(By.css(".tiptap-content table td"));
    await d.actions({ async: true }).move({ origin: cells[3] }).click().perform();
    await waitFor(() => d.executeScript(`return document.activeElement?.classList.contains("ProseMirror")`), "the editor's focus");
  };

  it("the New button's menu takes the keys: typing and Enter leave the note alone, arrows and Enter choose", async () => {
    await caretInTable();
    const before = await editorState();
    await (await d.findElement(By.css('button[aria-label="New"]'))).click();
    await waitMenu();
    await d.actions({ async: true }).sendKeys("zz", Key.ENTER, Key.BACK_SPACE).perform();
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await editorState(), before, "nothing typed reached the note");
    assert.equal(await menuShown(), true, "the menu is still open");
    await shot("menu-create-open");

    await d.actions({ async: true }).sendKeys(Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_UP).perform();
    assert.equal(await focusedLabel(), "Create a new note⌘N".replace("⌘N", await d.executeScript(`return document.querySelector(".context-menu-shortcut")?.textContent ?? ""`)));
    const files = pageCount();
    await d.actions({ async: true }).sendKeys(Key.ENTER).perform();
    await waitFor(() => pageCount() === files + 1, "the new note");
    await waitFor(async () => !(await menuShown()), "the menu to close");
  });

  it("a row's More actions menu takes the keys over a table; Escape gives the focus back to the note", async () => {
    await caretInTable();
    const before = await editorState();
    const row = await d.findElement(By.css(`[data-page-drag-id="${TABLE_PAGE}"] .page-row`));
    await d.actions({ async: true }).move({ origin: row }).perform();
    await (await d.findElement(By.css(`[data-page-drag-id="${TABLE_PAGE}"] .kebab-btn`))).click();
    await waitMenu();
    await d.actions({ async: true }).sendKeys(Key.ENTER, "q", Key.TAB, Key.ENTER).perform();
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await editorState(), before, "no row, no line and no letter in the note");

    await d.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => !(await menuShown()), "the menu to close");
    await d.actions({ async: true }).sendKeys("42").perform();
    await waitFor(async () => (await editorState()).text.includes("food42"), "the typing back in the cell");

    // Arrows walk the enabled items; Enter chooses the one reached.
    await d.actions({ async: true }).move({ origin: row }).perform();
    await (await d.findElement(By.css(`[data-page-drag-id="${TABLE_PAGE}"] .kebab-btn`))).click();
    await waitMenu();
    await d.actions({ async: true }).sendKeys(Key.ARROW_DOWN, Key.ARROW_DOWN).perform();
    assert.equal(await focusedLabel(), "Rename");
    await d.actions({ async: true }).sendKeys(Key.ENTER).perform();
    await waitFor(async () => (await d.findElements(By.css('input[aria-label="Rename note"]'))).length > 0, "the rename field");
    await waitFor(() => d.executeScript(`return document.activeElement?.getAttribute("aria-label") === "Rename note"`), "the focused rename field");
  });

  const tooltipShown = () => d.executeScript(`return Boolean(document.querySelector(".hover-tooltip.is-visible"))`);

  it("a search result's tooltip goes when the result is opened", async () => {
    await openPageRow(d, TABLE_PAGE);
    await (await d.findElement(By.css('button[aria-label="Search"]'))).click();
    const field = await waitFor(async () => (await d.findElements(By.css("input.sidebar-search")))[0], "the search field");
    await field.sendKeys("week");
    const result = await waitFor(async () => (await d.findElements(By.css(".page-row--search-page")))[0], "the result");
    await d.actions({ async: true }).move({ origin: result }).perform();
    await waitFor(tooltipShown, "the result's tooltip");
    await d.actions({ async: true }).click().perform();
    await waitFor(() => d.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${OTHER_PAGE}"]'))`), "the opened result");
    await waitFor(async () => !(await tooltipShown()), "the tooltip to go", { timeout: 1500 });
  });

  it("a search result opens its page with the first match selected, also right after typing in the page before", async () => {
    const selectedText = () =>
      d.executeScript(`const e = document.querySelector('.page-editor[data-page="${OTHER_PAGE}"] .tiptap-content')?.editor;
        return e ? e.state.doc.textBetween(e.state.selection.from, e.state.selection.to) : null;`);
    for (let round = 0; round < 3; round++) {
      await openPageRow(d, TABLE_PAGE);
      // An edit not yet saved: the switch waits for its write before the next page opens.
      if (round > 0) {
        const line = await d.findElement(By.css(".tiptap-content p"));
        await d.actions({ async: true }).move({ origin: line }).click().pause(80).sendKeys(Key.END, `${round}`).perform();
      }
      await (await d.findElement(By.css('button[aria-label="Search"]'))).click();
      const field = await waitFor(async () => (await d.findElements(By.css("input.sidebar-search")))[0], "the search field");
      await field.sendKeys("week");
      const result = await waitFor(async () => (await d.findElements(By.css(".page-row--search-page")))[0], "the result");
      await d.actions({ async: true }).move({ origin: result }).pause(40 + round * 100).click().perform();
      await waitFor(async () => (await selectedText()) === "week", `round ${round + 1}: the first match selected`, { timeout: 5000 });
      // Still selected once the page has settled.
      await new Promise((r) => setTimeout(r, 400));
      assert.equal(await selectedText(), "week");
      await field.sendKeys(Key.ESCAPE);
      await waitFor(async () => (await d.findElements(By.css(".search-results"))).length === 0, "the search closed");
    }
  });

  it("a row's tooltip goes when the pointer leaves fast", async () => {
    await openPageRow(d, TABLE_PAGE);
    const row = await d.findElement(By.css(`[data-page-drag-id="${OTHER_PAGE}"] .page-row`));
    await d.actions({ async: true }).move({ origin: row, x: -20 }).perform();
    await waitFor(tooltipShown, "the row's tooltip");
    await d.actions({ async: true }).move({ origin: Origin.VIEWPORT, x: 900, y: 600, duration: 0 }).perform();
    await waitFor(async () => !(await tooltipShown()), "the tooltip to go", { timeout: 1000 });
  });
});
