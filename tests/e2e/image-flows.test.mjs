// Image flows at a person's speed in the real program: typing right after choosing a picture,
// every image flow in an editor window, leaving a page while its paste is being stored (the
// page left keeps the picture), and a paste of a picture cut short, which is refused.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { invoke, keepFramesComing, launchVelmor, openEditorWindow, openPageRow, pageFile, shell, takeScreenshot, valueOf, waitFor } from "./harness.mjs";
import { makeLargeImage, makeNoiseImage as makeImage, offerWithXclip, stopXclipOwners } from "./image_helpers.mjs";

const A = "5b1e7c2a-3d4f-4a6b-8c9d-0e1f2a3b4c01";
const B = "5b1e7c2a-3d4f-4a6b-8c9d-0e1f2a3b4c02";
const SHOTS = process.env.VELMOR_E2E_SHOTS ?? tmpdir();

const EDITOR = `document.querySelector(".tiptap-content").editor`;

/** The open editor's top-level blocks: figures with their attributes, text blocks with their text. */
const blocks = (driver) =>
  driver.executeScript(`const out = [];
    ${EDITOR}.state.doc.forEach((node) => out.push(node.type.name === "imageFigure"
      ? { type: "imageFigure", assetId: node.attrs.assetId, importId: node.attrs.importId }
      : { type: node.type.name, text: node.textContent }));
    return out;`);

const finishedFigures = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll(".image-figure img.image-figure-img")]
    .filter((img) => img.complete && img.naturalWidth > 0).length`);

const storedBlocks = (vault, id) => {
  try {
    return JSON.parse(readFileSync(join(vault, "velmor_pages", `${id}.json`), "utf8")).content.content;
  } catch {
    return null;
  }
};

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** What `promise` gives; throws naming `what` once `ms` have passed, so a stuck paste fails instead of hanging. */
function bounded(promise, what, ms = 60000) {
  let timer;
  const late = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`${what} did not end within ${ms} ms`)), ms)));
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/** Ctrl+V in the focused editor, bounded: a paste whose clipboard never answers fails the test. */
const pasteKeys = (driver, before = [], wait = 0) =>
  bounded(driver.actions().sendKeys(...before).keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).pause(wait).perform(), "the paste keys");

// Counts the clipboard imports the native side has settled (stored or failed) in this window.
const COUNT_IMPORTS = `if (!window.__importsSettled) {
    window.__importsSettled = { n: 0 };
    for (const name of ["velmor:clipboard-import-complete", "velmor:clipboard-import-failed"])
      window.addEventListener(name, () => window.__importsSettled.n++);
  }
  return window.__importsSettled.n;`;

describe("image flows", () => {
  let app;
  let dir;
  let vault;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "velmor-image-flows-"));
    app = await launchVelmor();
    vault = valueOf(await invoke(app.driver, "init_default_vault")).vaultRoot;
    valueOf(await invoke(app.driver, "complete_onboarding"));
    const para = (text) => ({ type: "paragraph", content: [{ type: "text", text }] });
    writeFileSync(join(vault, "velmor_pages", `${A}.json`), JSON.stringify(pageFile(A, "Typing", [para("First line.")])));
    writeFileSync(join(vault, "velmor_pages", `${B}.json`), JSON.stringify(pageFile(B, "Other", [para("Elsewhere.")])));
    await app.driver.get("velmor://localhost/index.html");
    await waitFor(() => app.driver.executeScript("return document.querySelectorAll('[data-page-drag-id]').length === 2"), "the page list");
    await openPageRow(app.driver, A);
  });
  after(async () => {
    await stopXclipOwners();
    await app?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  /** Screenshots of the current window in both themes (and, given, at two window widths). */
  async function shots(name, { widths = [null], label = "main" } = {}) {
    for (const width of widths) {
      if (width) valueOf(await shell(app.driver, "window.set_size", { label, width, height: 760 }));
      for (const theme of ["light", "dark"]) {
        await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
        await pause(250);
        writeFileSync(join(SHOTS, `image-flows-${name}-${theme}${width ? `-${width}` : ""}.png`), await takeScreenshot(app.driver), "base64");
      }
    }
    await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
  }

  // Every test is bounded: one that waits on a web view that stopped answering fails, and the
  // clean-up below still ends the program and the clipboard owners.
  const BOUND = { timeout: 300000 };

  it("keeps the chosen image and every key typed right after choosing it", BOUND, async () => {
    const picture = await makeImage(dir, "chosen.png", 240, 160);
    for (const [round, wait] of [0, 40, 100].entries()) {
      const text = `Typed right after ${round}`;
      await app.driver.executeScript(`${EDITOR}.commands.focus("end")`);
      valueOf(await shell(app.driver, "automation.script_dialogs", { answers: [[picture]] }));
      await app.driver.actions().sendKeys(Key.ENTER, "/image").perform();
      await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".slash-menu"))`), "the slash menu");
      await app.driver.actions().sendKeys(Key.ENTER).pause(wait).sendKeys(text).perform();
      const stored = await waitFor(() => {
        const saved = storedBlocks(vault, A);
        return saved && saved.filter((n) => n.type === "imageFigure").length === round + 1 && JSON.stringify(saved).includes(text) ? saved : null;
      }, `round ${round}: the image and "${text}" in the saved page`);
      // The picture stands where "/image" was asked for, the typed line right below it, and no
      // empty line above it.
      const at = stored.findIndex((n) => n.type === "paragraph" && n.content?.[0]?.text === text);
      assert.equal(stored[at - 1].type, "imageFigure", JSON.stringify(stored.map((n) => n.type)));
      assert.ok(stored[at - 1].attrs.assetId && stored[at - 1].attrs.importId == null);
      assert.notDeepEqual([stored[at - 2].type, stored[at - 2].content ?? []], ["paragraph", []]);
    }
    await waitFor(async () => (await finishedFigures(app.driver)) === 3, "the three pictures shown");
    await shots("typed-after");
  });

  it("leaves a page during a paste: the page holds the finished figure, never a placeholder", BOUND, async () => {
    const big = await makeLargeImage(dir, "big.png", 2000, 1400);
    for (const wait of [0, 60, 100]) {
      // A fresh owner each time: one whose transfer was cut short may never answer again.
      await offerWithXclip(big, "image/png");
      await openPageRow(app.driver, A);
      const before = (storedBlocks(vault, A) ?? []).filter((n) => n.type === "imageFigure").length;
      const settled = await app.driver.executeScript(COUNT_IMPORTS);
      const assetsBefore = await app.driver.executeScript(`const ids = []; ${EDITOR}.state.doc.forEach((node) => { if (node.type.name === "imageFigure") ids.push(node.attrs.assetId); }); return ids;`);
      await app.driver.executeScript(`${EDITOR}.commands.focus("end")`);
      await pasteKeys(app.driver, [Key.ENTER], wait);
      if (wait === 0) {
        // The pasted figure in the editor's state, read with the caret in one go: the placeholder
        // (a figure with an import id), or, on a machine slow to ask, the figure it already became
        // (a figure showing "Loading" while its preview is made is not the placeholder).
        const { list, at, caretBlock } = await waitFor(
          () =>
            app.driver.executeScript(
              `const known = arguments[0]; const list = []; let at = -1;
               ${EDITOR}.state.doc.forEach((node) => {
                 const figure = node.type.name === "imageFigure";
                 if (figure && at < 0 && (node.attrs.importId || !known.includes(node.attrs.assetId))) at = list.length;
                 list.push(figure ? { type: "imageFigure", assetId: node.attrs.assetId, importId: node.attrs.importId } : { type: node.type.name, text: node.textContent });
               });
               return at < 0 ? null : { list, at, caretBlock: ${EDITOR}.state.selection.$from.index(0) };`,
              assetsBefore,
            ),
          "the pasted figure in the editor",
          { interval: 5, timeout: 60000 },
        );
        writeFileSync(join(SHOTS, "image-flows-placeholder.png"), await app.driver.takeScreenshot(), "base64");
        // No empty line is left above the placeholder; the caret stays in the line below it.
        assert.notDeepEqual(list[at - 1], { type: "paragraph", text: "" }, JSON.stringify(list));
        assert.deepEqual(list[at + 1], { type: "paragraph", text: "" }, JSON.stringify(list));
        assert.equal(caretBlock, at + 1);
      }
      await app.driver.executeScript(`document.querySelector('[data-page-drag-id="${B}"] .page-row-main').click()`);
      await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${B}"] .tiptap-content'))`), "page B");
      // The paste is stored meanwhile; its page was left. The page is read once the native side
      // has settled it.
      await waitFor(async () => (await app.driver.executeScript(COUNT_IMPORTS)) > settled, `the paste after ${wait} ms settled`, { timeout: 60000 });
      for (const where of ["stored", "reopened"]) {
        let list;
        if (where === "reopened") {
          await openPageRow(app.driver, A);
          list = (await blocks(app.driver)).filter((n) => n.type === "imageFigure");
        } else {
          list = (storedBlocks(vault, A) ?? []).filter((n) => n.type === "imageFigure").map((n) => ({ ...n.attrs }));
        }
        assert.ok(list.every((f) => f.assetId && f.importId == null), `${where} after ${wait} ms: ${JSON.stringify(list)}`);
        // Leaving waits for the picture: the page left holds it.
        assert.equal(list.length, before + 1, `${where}: ${list.length} figures`);
      }
      // A finished figure shows "Loading" until its picture is drawn (slow on a loaded machine);
      // a placeholder kept as content would show it for good.
      await waitFor(
        async () => (await app.driver.executeScript(`return document.querySelectorAll(".image-figure-placeholder-loading").length`)) === 0,
        `every figure of the page reopened after ${wait} ms drawn`,
        { timeout: 60000 },
      );
      await openPageRow(app.driver, B);
    }
    await stopXclipOwners();
    await openPageRow(app.driver, A);
    await shots("left-during-paste");
  });

  it("a picture cut short on the clipboard leaves no figure and says the paste failed", BOUND, async () => {
    const whole = readFileSync(await makeImage(dir, "whole.png", 300, 200));
    const cut = join(dir, "cut.png");
    writeFileSync(cut, whole.subarray(0, Math.floor(whole.length / 2)));
    await openPageRow(app.driver, A);
    const figuresNow = () => app.driver.executeScript(`let n = 0; ${EDITOR}.state.doc.forEach((node) => { if (node.type.name === "imageFigure") n++; }); return n;`);
    for (const wait of [0, 150]) {
      await offerWithXclip(cut, "image/png");
      const before = await figuresNow();
      const settled = await app.driver.executeScript(COUNT_IMPORTS);
      await app.driver.executeScript(`${EDITOR}.commands.focus("end")`);
      await pasteKeys(app.driver, [], wait);
      await waitFor(async () => (await app.driver.executeScript(COUNT_IMPORTS)) > settled, `the refused paste after ${wait} ms settled`, { timeout: 60000 });
      await waitFor(
        () => app.driver.executeScript(`return document.body.textContent.includes("Failed to paste image from clipboard.")`),
        "the paste's error",
      );
      // The placeholder is gone and nothing took its place.
      await waitFor(async () => (await figuresNow()) === before, "the placeholder removed");
      assert.equal(await app.driver.executeScript(`return document.querySelectorAll(".image-figure-placeholder-loading").length`), 0);
    }
    await stopXclipOwners();
  });

  it("in an editor window: paste, the slash menu's image and a drop each give a finished figure, and errors show", BOUND, async () => {
    const main = await app.driver.getWindowHandle();
    const label = `editor-${B}`;
    await openEditorWindow(app.driver, B);
    try {
      await keepFramesComing(app.driver);
      const figuresNow = () => app.driver.executeScript(`let n = 0; ${EDITOR}.state.doc.forEach((node) => { if (node.type.name === "imageFigure" && node.attrs.assetId) n++; }); return n;`);

      // Paste a large picture: it is shown from its preview, announced once made.
      const large = await makeLargeImage(dir, "window-paste.png", 2000, 1400);
      await offerWithXclip(large, "image/png");
      await app.driver.executeScript(`${EDITOR}.commands.focus("end")`);
      await pasteKeys(app.driver);
      // A large picture through xclip and its preview take a while on a loaded machine.
      await waitFor(async () => (await figuresNow()) === 1 && (await finishedFigures(app.driver)) === 1, "the pasted figure, shown", { timeout: 90000 });
      await stopXclipOwners();
      const shown = await app.driver.executeScript(`return decodeURIComponent(document.querySelector(".image-figure img").getAttribute("src"))`);
      assert.match(shown, /derived\/editor/);

      // The slash menu's "Image", with typing right after the choice.
      const chosen = await makeImage(dir, "window-chosen.png", 300, 200);
      valueOf(await shell(app.driver, "automation.script_dialogs", { answers: [[chosen]] }));
      await app.driver.executeScript(`${EDITOR}.commands.focus("end")`);
      await app.driver.actions().sendKeys(Key.ENTER, "/image").perform();
      await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".slash-menu"))`), "the slash menu");
      await app.driver.actions().sendKeys(Key.ENTER).pause(50).sendKeys("In the window").perform();
      await waitFor(async () => (await figuresNow()) === 2 && (await finishedFigures(app.driver)) === 2, "the chosen figure, shown", { timeout: 60000 });

      // A file manager's drop, then one that holds no picture.
      const dropped = await makeImage(dir, "window-dropped.jpg", 320, 240);
      assert.equal(valueOf(await shell(app.driver, "automation.drop_files", { uriList: `file://${encodeURI(dropped)}\r\n`, x: 300, y: 300 })), 1);
      await waitFor(async () => (await figuresNow()) === 3 && (await finishedFigures(app.driver)) === 3, "the dropped figure, shown", { timeout: 60000 });
      const text = join(dir, "window-notes.txt");
      writeFileSync(text, "words");
      valueOf(await shell(app.driver, "automation.drop_files", { uriList: `file://${encodeURI(text)}\r\n` }));
      await waitFor(
        () => app.driver.executeScript(`return document.querySelector(".editor-window [role=alert]")?.textContent === "Only image files can be dropped into a page."`),
        "the error in the editor window",
      );
      await shots("editor-window", { widths: [720, 1100], label });
      const stored = await waitFor(() => {
        const saved = storedBlocks(vault, B);
        return saved && saved.filter((n) => n.type === "imageFigure" && n.attrs.assetId && n.attrs.importId == null).length === 3 ? saved : null;
      }, "the three figures saved", { timeout: 60000 });
      assert.ok(JSON.stringify(stored).includes("In the window"));
    } finally {
      await app.driver.switchTo().window(main);
    }
  });
});
