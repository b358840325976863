// The workspace in the real program, on a generated vault: loading, opening, autosave timing,
// saving across a page switch, save conflicts, refreshes that re-render nothing, and the dark
// theme from the first frame.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inPage, launchVelmor, openPageRow, waitFor, takeScreenshot } from "./harness.mjs";
import { markOnboarded, pageFile, pageId, writeVault } from "./core-vault.mjs";

const PAGES = 5000;

const pageCount = `document.querySelector(".app-container")?.workspaceControls?.pageCount()`;

describe("workspace", () => {
  let app;
  let home;
  let pagesDir;
  let versionsDir;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "velmor-core-"));
    pagesDir = writeVault(home, PAGES);
    markOnboarded(home);
    versionsDir = join(home, "data", "com.velmor.app", "versions");
    app = await launchVelmor({ home });
    await waitFor(() => app.driver.executeScript(`return ${pageCount} === ${PAGES} && Boolean(document.querySelector(".page-list .page-row"))`), "every page", {
      timeout: 60000,
    });
  });
  after(async () => {
    await app?.quit();
  });

  const pagePath = (n) => join(pagesDir, `${pageId(n)}.json`);
  const versionsOf = (n) => (existsSync(join(versionsDir, pageId(n))) ? readdirSync(join(versionsDir, pageId(n))) : []);
  const stored = (n) => JSON.parse(readFileSync(pagePath(n), "utf8"));
  const editorText = () => app.driver.executeScript(`return document.querySelector(".tiptap-content")?.textContent ?? ""`);

  const openPage = (n) => openPageRow(app.driver, pageId(n));

  /** Types with real key events at the end of the open page; answers the wall time of the last key. */
  async function typeAtEnd(text) {
    await app.driver.executeScript(`document.querySelector(".tiptap-content").editor.commands.focus("end")`);
    await app.driver.executeScript(`window.__lastKeyAt = 0; document.addEventListener("keydown", () => (window.__lastKeyAt = Date.now()), { capture: true });`);
    await app.driver.actions().sendKeys(text).perform();
    return app.driver.executeScript(`return window.__lastKeyAt`);
  }

  it("loads a 5,000-page vault and shows its pages", async () => {
    const titles = await app.driver.executeScript(`return [...document.querySelectorAll("[data-page-drag-id] .page-title")].map((e) => e.textContent)`);
    assert.ok(titles.length >= 10 && titles.length < 200, `${titles.length} rows in the document`);
    for (const title of titles) assert.match(title, /^Note \d+$/);
  });

  it("opens a page without writing it: its file stays byte-equal and no version is added", async () => {
    const before = readFileSync(pagePath(17));
    await openPage(17);
    assert.match(await editorText(), /Paragraph 0 of note 17/);
    await new Promise((r) => setTimeout(r, 1500));
    await openPage(18);
    await new Promise((r) => setTimeout(r, 1500));
    assert.deepEqual(readFileSync(pagePath(17)), before);
    assert.deepEqual(versionsOf(17), []);
  });

  it("writes a burst of typing once, 800 ms after the last key", async () => {
    await openPage(21);
    const lastKey = await typeAtEnd(" typed quickly in one burst");
    await waitFor(() => /typed quickly in one burst/.test(JSON.stringify(stored(21).content)), "the text on disk", { timeout: 5000 });
    const writtenAt = statSync(pagePath(21)).mtimeMs;
    await new Promise((r) => setTimeout(r, 2000));
    // Every write keeps the previous content as one version.
    assert.equal(versionsOf(21).length, 1);
    const delay = writtenAt - lastKey;
    assert.ok(delay >= 790 && delay < 1600, `written ${delay.toFixed(0)} ms after the last key`);
  });

  it("loses nothing when another page is chosen while a save is under way", async () => {
    // A large page keeps its write in flight long enough to act during it.
    await openPage(31);
    const inFlightAtClick = await inPage(
      app.driver,
      `const editor = document.querySelector(".tiptap-content").editor;
       const controls = document.querySelector(".app-container").workspaceControls;
       editor.chain().focus("end").insertContent(" first part").run();
       // The write is posted before saveNow first yields, so it is in flight for the rest of this task.
       void controls.saveNow();
       const inFlight = controls.isWriteInFlight();
       editor.chain().focus("end").insertContent(" second part").run();
       void controls.handleSelectPage(arguments[0]);
       done(inFlight);`,
      pageId(32),
    );
    assert.equal(inFlightAtClick, true);
    await waitFor(() => /first part second part/.test(JSON.stringify(stored(31).content)), "both parts on disk", { timeout: 8000 });
    // The choice made during the write is kept: page 32 opens once page 31 is written.
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${pageId(32)}"] .tiptap-content')?.editor)`), "page 32 open", {
      timeout: 8000,
    });
    assert.match(await editorText(), /note 32/);
    assert.match(JSON.stringify(stored(31).content), /first part second part/);
  });

  it("offers the two ways out of a save conflict", async () => {
    await openPage(41);
    const onDisk = pageFile(41, { title: "Note 41" });
    onDisk.content.content[1].content[0].text = "Changed by another program";
    writeFileSync(pagePath(41), JSON.stringify(onDisk, null, 2));
    await typeAtEnd(" my draft");
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".modal--save-conflict"))`), "the conflict dialog");
    const clickButton = (label) =>
      app.driver.executeScript(`[...document.querySelectorAll(".modal--save-conflict button")].find((b) => b.textContent === arguments[0]).click()`, label);
    await clickButton("Reload latest");
    await waitFor(async () => /Changed by another program/.test(await editorText()), "the stored text in the editor");
    assert.doesNotMatch(await editorText(), /my draft/);

    onDisk.content.content[1].content[0].text = "Changed again";
    writeFileSync(pagePath(41), JSON.stringify(onDisk, null, 2));
    await typeAtEnd(" draft to keep");
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".modal--save-conflict"))`), "the second conflict");
    await clickButton("Keep draft as copy");
    await waitFor(() => app.driver.executeScript(`return !document.querySelector(".modal--save-conflict")`), "the dialog to close");
    const copies = readdirSync(pagesDir)
      .map((name) => JSON.parse(readFileSync(join(pagesDir, name), "utf8")))
      .filter((page) => page.title === "Note 41 (conflict copy)");
    assert.equal(copies.length, 1);
    assert.match(JSON.stringify(copies[0].content), /draft to keep/);
    assert.match(JSON.stringify(JSON.parse(readFileSync(pagePath(41), "utf8")).content), /Changed again/);
    await waitFor(() => app.driver.executeScript(`return ${pageCount} === ${PAGES + 1}`), "the copy's row");
  });

  it("opens a page in its own window without writing it", async () => {
    const before = readFileSync(pagePath(51));
    await app.driver.get(`velmor://localhost/index.html?mode=editor&pageId=${pageId(51)}`);
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".tiptap-content")?.editor)`), "the editor window");
    await new Promise((r) => setTimeout(r, 1500));
    await app.driver.get("velmor://localhost/index.html");
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".page-list .page-row"))`), "the workspace again");
    assert.deepEqual(readFileSync(pagePath(51)), before);
    assert.deepEqual(versionsOf(51), []);
  });

  it("re-renders no row when a refresh finds nothing new", async () => {
    // The workspace was just reloaded: let its loading and the integrity scan that follows it end.
    await waitFor(
      () =>
        app.driver.executeScript(
          `return Boolean(document.querySelector(".page-list .page-row")) && !document.querySelector(".app-container").workspaceControls.isLoading()`,
        ),
      "the reloaded workspace",
      { timeout: 60000 },
    );
    await new Promise((r) => setTimeout(r, 6000));
    const changed = await inPage(
      app.driver,
      `const key = Object.keys(document.querySelector("[data-page-drag-id] .page-row")).find((k) => k.startsWith("__reactProps"));
       const rows = () => [...document.querySelectorAll("[data-page-drag-id] .page-row")];
       const before = rows().map((row) => [row, row[key]]);
       await document.querySelector(".app-container").workspaceControls.refreshAllLists();
       // The integrity scan that follows a refresh, 5 s later, finds nothing new either.
       await new Promise((r) => setTimeout(r, 6000));
       // For each re-rendered row: its text and the props that changed, to say why.
       done(before
         .filter(([row, props]) => !row.isConnected || row[key] !== props)
         .map(([row, props]) => [row.textContent, Object.keys(props).filter((k) => !row.isConnected || props[k] !== row[key][k])]));`,
    );
    assert.deepEqual(changed, []);
  });
});

describe("dark theme", () => {
  it("paints dark from the first frame", async () => {
    const home = mkdtempSync(join(tmpdir(), "velmor-core-dark-"));
    writeVault(home, 3);
    markOnboarded(home);
    const app = await launchVelmor({ home });
    try {
      // The boot script reads the stored theme before anything is drawn; a reload starts the page
      // afresh, as a launch does.
      // Once the workspace has stored its first settings, the choice of dark is the user's own.
      await waitFor(() => app.driver.executeScript(`return Boolean(localStorage.getItem("velmor.settings.v1"))`), "the stored settings");
      await app.driver.executeScript(`localStorage.setItem("velmor.settings.v1", JSON.stringify({ theme: "dark" }))`);
      // Local storage reaches the web view's storage process a moment after the write.
      await new Promise((r) => setTimeout(r, 1000));
      await app.driver.executeScript(`window.__oldPage = true; location.reload();`);
      await waitFor(
        () => app.driver.executeScript(`return !window.__oldPage && document.readyState === "complete" && Boolean(window.__VELMOR__)`),
        "the reload",
      );
      const first = await app.driver.executeScript(
        `return { theme: document.documentElement.getAttribute("data-theme"), bg: getComputedStyle(document.body).backgroundColor }`,
      );
      assert.equal(first.theme, "dark");
      assert.equal(first.bg, "rgb(28, 27, 27)");
      const png = Buffer.from(await takeScreenshot(app.driver), "base64");
      writeFileSync(join(tmpdir(), "velmor-core-dark-first.png"), png);
      const text = await app.driver.executeScript(`return getComputedStyle(document.body).color`);
      assert.equal(text, "rgb(232, 230, 227)");
    } finally {
      await app.quit();
    }
  });
});
