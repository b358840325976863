// Markdown import and export in the real program, driven from the menu bar with scripted
// dialogs: "Export All" of a 200-page vault against the golden export of the fixture vault, and
// importing Markdown files as pages.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { By, until } from "selenium-webdriver";
import { invoke, launchVelmor, openPageRow, runProgram, shell, valueOf, waitFor, takeScreenshot } from "./harness.mjs";

const fixture = resolve(import.meta.dirname, "../fixtures/markdown-export");
const PAGES = 200;

/**
 * The fixture vault grown to `count` pages: copies of its pages under new ids (the first eight
 * characters differ), in the same folders. Answers each page's id and the id of its original.
 */
function writeGrownVault(home, count) {
  const vault = join(home, "data", "com.velmor.app", "vault");
  cpSync(join(fixture, "vault"), vault, { recursive: true });
  mkdirSync(join(home, "data", "com.velmor.app"), { recursive: true });
  writeFileSync(join(home, "data", "com.velmor.app", "onboarding.json"), JSON.stringify({ completedAt: "2025-01-01T00:00:00Z" }));
  const pagesDir = join(vault, "velmor_pages");
  const originals = readdirSync(pagesDir).map((name) => JSON.parse(readFileSync(join(pagesDir, name), "utf8")));
  const pages = originals.map((page) => ({ id: page.id, original: page.id }));
  for (let n = 0; pages.length < count; n++) {
    const source = originals[n % originals.length];
    const id = `${(0x10000000 + n).toString(16)}${source.id.slice(8)}`;
    writeFileSync(join(pagesDir, `${id}.json`), JSON.stringify({ ...source, id }, null, 2));
    pages.push({ id, original: source.id });
  }
  return pages;
}

/** The export the grown vault must give: each page's golden file under its own id. */
function writeExpectedExport(pages, dir) {
  const golden = join(fixture, "golden");
  cpSync(join(golden, "assets"), join(dir, "assets"), { recursive: true });
  const goldenFiles = readdirSync(golden, { recursive: true }).filter((path) => path.endsWith(".md"));
  for (const { id, original } of pages) {
    const source = goldenFiles.find((path) => path.endsWith(`(${original.slice(0, 8)}).md`));
    const target = join(dir, source.replace(`(${original.slice(0, 8)}).md`, `(${id.slice(0, 8)}).md`));
    mkdirSync(resolve(target, ".."), { recursive: true });
    cpSync(join(golden, source), target);
  }
}

// A 1×1 PNG, for an image a Markdown file refers to.
const RED_PIXEL = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC", "base64");

describe("Markdown", () => {
  let app;
  let home;
  let pages;
  const work = mkdtempSync(join(tmpdir(), "velmor-markdown-files-"));

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "velmor-markdown-"));
    pages = writeGrownVault(home, PAGES);
    app = await launchVelmor({ home });
    await waitFor(
      // The list draws only the rows in view; the controller knows them all.
      () =>
        app.driver.executeScript(
          `return document.querySelector(".app-container")?.workspaceControls?.pageCount() === ${PAGES} &&
             Boolean(document.querySelector(".page-list .page-row"))`,
        ),
      "every page in the sidebar",
      { timeout: 60000 },
    );
  });
  after(async () => {
    await app?.quit();
    rmSync(work, { recursive: true, force: true });
  });

  const chooseMenu = async (...path) => valueOf(await shell(app.driver, "automation.choose_menu_item", { path }));
  const scriptDialogs = async (...answers) => valueOf(await shell(app.driver, "automation.script_dialogs", { answers }));
  const dialogRequests = async () => valueOf(await shell(app.driver, "automation.dialog_requests"));
  const listedPages = async () => valueOf(await invoke(app.driver, "list_pages")).pages;
  const pageCount = async () => (await listedPages()).length;
  // Every text the save indicator shows from now on (a summary stays for a few seconds only).
  const watchIndicator = () =>
    app.driver.executeScript(`
      window.__indicatorTexts = [];
      const record = () => {
        const shown = document.querySelector(".save-indicator.is-visible");
        if (shown) window.__indicatorTexts.push(shown.textContent);
      };
      new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    `);
  const indicatorShowed = (text) => app.driver.executeScript(`return window.__indicatorTexts.some((t) => t.includes(arguments[0]))`, text);

  async function screenshot(name) {
    for (const theme of ["light", "dark"]) {
      await app.driver.executeScript(`document.documentElement.dataset.theme = arguments[0]`, theme);
      writeFileSync(join(tmpdir(), `velmor-markdown-${name}-${theme}.png`), await takeScreenshot(app.driver), "base64");
    }
    await app.driver.executeScript(`delete document.documentElement.dataset.theme`);
  }

  it("exports every page into a new folder that matches the golden export", async () => {
    const target = join(work, "exports");
    mkdirSync(target);
    await scriptDialogs(target);
    await chooseMenu("File", "Export All Markdown…");
    let bundle;
    await waitFor(
      () => {
        bundle = readdirSync(target).find((name) => /^Velmor Export \d{4}-\d\d-\d\d \d\d-\d\d-\d\d-\d{3}$/.test(name));
        // The images are copied last.
        return bundle && existsSync(join(target, bundle, "assets")) && readdirSync(join(target, bundle, "assets")).length === 2;
      },
      "the export folder with every page and image",
      { timeout: 60000 },
    );
    const [request] = await dialogRequests();
    assert.equal(request.op, "dialog.open");
    assert.equal(request.args.directory, true);

    const expected = join(work, "expected");
    writeExpectedExport(pages, expected);
    const diff = await runProgram("diff", ["-r", expected, join(target, bundle)]);
    assert.equal(diff.code, 0, diff.stdout + diff.stderr);
  });

  it("exports the open page through the save dialog, adding .md", async () => {
    const [trip] = pages;
    await openPageRow(app.driver, trip.id);
    await scriptDialogs(join(work, "single", "trip.txt"));
    mkdirSync(join(work, "single"));
    await chooseMenu("File", "Export Note as Markdown…");
    await waitFor(() => existsSync(join(work, "single", "trip.txt.md")), "the exported file");
    assert.equal(readFileSync(join(work, "single", "trip.txt.md"), "utf8"), readFileSync(join(fixture, "golden", "Trip plan (a1b2c3d4).md"), "utf8"));
    const [request] = await dialogRequests();
    assert.deepEqual(request.args, { title: "Export as Markdown", defaultPath: "Trip plan.md", filters: [{ name: "Markdown", extensions: ["md"] }] });
  });

  it("exports a page chosen from its row menu", async () => {
    const [trip] = pages;
    await openPageRow(app.driver, trip.id);
    const row = await app.driver.findElement(By.css(`[data-page-drag-id="${trip.id}"] .page-row`));
    // The list draws a few rows beyond its edge; the pointer needs this one in view.
    await app.driver.executeScript(`arguments[0].scrollIntoView({ block: "center" })`, row);
    await scriptDialogs(join(work, "single", "from-menu.md"));
    await app.driver.actions({ async: true }).contextClick(row).perform();
    const item = await app.driver.wait(until.elementLocated(By.xpath("//button[@role='menuitem'][.//span[normalize-space(.)='Export as Markdown']]")), 5000);
    await item.click();
    await waitFor(() => existsSync(join(work, "single", "from-menu.md")), "the exported file");
    assert.equal(readFileSync(join(work, "single", "from-menu.md"), "utf8"), readFileSync(join(fixture, "golden", "Trip plan (a1b2c3d4).md"), "utf8"));
  });

  it("lives on, idle, after exporting a page", async () => {
    const [trip] = pages;
    const { pid } = valueOf(await shell(app.driver, "automation.windows"));
    await openPageRow(app.driver, trip.id);
    await scriptDialogs(join(work, "single", "idle.md"));
    await chooseMenu("File", "Export Note as Markdown…");
    await waitFor(() => existsSync(join(work, "single", "idle.md")), "the exported file");
    // Nothing is asked of the program meanwhile: its own idle work (the heap trim, the web
    // engine letting its script context go) runs, and must not take it down.
    await new Promise((r) => setTimeout(r, 12000));
    assert.doesNotThrow(() => process.kill(pid, 0), "the program is gone");
    assert.equal(valueOf(await invoke(app.driver, "read_page", { id: trip.id })).page.id, trip.id);
  });

  it("imports three Markdown files as three pages and opens the first", async () => {
    const dir = join(work, "import");
    mkdirSync(join(dir, "img"), { recursive: true });
    writeFileSync(join(dir, "img", "red pixel.png"), RED_PIXEL);
    writeFileSync(join(dir, "Packing list.md"), "# Packing list\n\n- [x] Passport\n- [ ] Charger\n\n![](<img/red pixel.png>)\n\n![far](https://example.org/far.png)\n");
    writeFileSync(join(dir, "Ideas.markdown"), "---\ntags: [a]\n---\nSome **bold** ideas\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    writeFileSync(join(dir, "Recipes.md"), "Recipes\n=======\n\n1. Flour\n2. Water\n");
    const before = await pageCount();
    await watchIndicator();
    await scriptDialogs([join(dir, "Packing list.md"), join(dir, "Ideas.markdown"), join(dir, "Recipes.md")]);
    await chooseMenu("File", "Import Markdown…");
    await waitFor(async () => (await pageCount()) === before + 3, "three new pages", { timeout: 30000 });

    const listed = await listedPages();
    const titles = listed.map((page) => page.title);
    for (const title of ["Packing list", "Ideas", "Recipes"]) assert.ok(titles.includes(title), title);
    const packing = listed.find((page) => page.title === "Packing list");
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${packing.id}"] .tiptap-content'))`), "the first imported page open");
    const stored = valueOf(await invoke(app.driver, "read_page", { id: packing.id })).page.content.content;
    assert.equal(stored[1].type, "taskList");

    // The local image needs the image store; without it both images count as not imported.
    const storeReady = (await invoke(app.driver, "import_image_paths", { paths: [] })).ok === true;
    const expected = storeReady ? "Imported 3 notes. 1 image could not be imported." : "Imported 3 notes. 2 images could not be imported.";
    await waitFor(() => indicatorShowed(expected), `the summary "${expected}"`);
    if (storeReady) assert.equal(stored[2].type, "imageFigure");
    await screenshot("import");
  });

  it("counts a file that is not UTF-8 as failed and imports the others", async () => {
    const dir = join(work, "import-2");
    mkdirSync(dir);
    writeFileSync(join(dir, "One.md"), "# One\n\ntext\n");
    writeFileSync(join(dir, "Latin1.md"), Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]));
    writeFileSync(join(dir, "Two.md"), "text of two\n");
    const before = await pageCount();
    await watchIndicator();
    await scriptDialogs([join(dir, "One.md"), join(dir, "Latin1.md"), join(dir, "Two.md")]);
    await chooseMenu("File", "Import Markdown…");
    await waitFor(() => indicatorShowed("Imported 2 notes. 1 file failed."), "the summary");
    assert.equal(await pageCount(), before + 2);
  });
});
