// The system clipboard, drops and the file dialog with real input in the real program: a large
// image another program serves piecewise, text offered under the old X text types only, a file
// dropped on a given paragraph, and a picture chosen from the keyboard with typing right after.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { invoke, launchVelmor, openPageRow, pageFile, runProgram, shell, startWindowManager, takeScreenshot, valueOf, waitFor, xdotool } from "./harness.mjs";
import { makeNoiseImage, offerWithXclip, stopXclipOwners } from "./image_helpers.mjs";

const PAGE = "7c2e4a1b-5d6f-4b8a-9c0d-1e2f3a4b5c01";
const SHOTS = process.env.VELMOR_E2E_SHOTS ?? tmpdir();
const EDITOR = `document.querySelector(".tiptap-content").editor`;
const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const para = (text) => ({ type: "paragraph", content: [{ type: "text", text }] });

/** The open editor's top-level blocks: figures with their asset, text blocks with their text. */
const blocks = (driver) =>
  driver.executeScript(`const out = [];
    ${EDITOR}.state.doc.forEach((node) => out.push(node.type.name === "imageFigure"
      ? { type: "imageFigure", assetId: node.attrs.assetId, importId: node.attrs.importId }
      : { type: node.type.name, text: node.textContent }));
    return out;`);

/** Ctrl+V in the focused editor, as a person presses it. */
const pasteKeys = (driver) => driver.actions().keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).perform();

/** Shown image errors, oldest first, from the moment `watchErrors` ran. */
const WATCH_ERRORS = `window.__imageErrors = [];
  window.addEventListener("velmor:image-action-error", (e) => window.__imageErrors.push(e.detail?.message));`;
const imageErrors = (driver) => driver.executeScript("return window.__imageErrors || []");

describe("clipboard, drops and dialogs", () => {
  let app;
  let dir;
  let vault;
  let windowManager;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "velmor-clipboard-"));
    // The real file dialog takes the focus from a window manager.
    windowManager = await startWindowManager();
    app = await launchVelmor();
    vault = valueOf(await invoke(app.driver, "init_default_vault")).vaultRoot;
    valueOf(await invoke(app.driver, "complete_onboarding"));
    writeFileSync(join(vault, "velmor_pages", `${PAGE}.json`), JSON.stringify(pageFile(PAGE, "Clipboard", [para("First.")])));
    await app.driver.get("velmor://localhost/index.html");
    await waitFor(() => app.driver.executeScript("return document.querySelectorAll('[data-page-drag-id]').length === 1"), "the page list");
    await openPageRow(app.driver, PAGE);
    await app.driver.executeScript(WATCH_ERRORS);
  });
  after(async () => {
    await stopXclipOwners();
    await app?.quit();
    await windowManager?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  /** Replaces the open page's blocks below its title with the paragraphs, the caret at the end. */
  const resetPage = (texts) =>
    app.driver.executeScript(
      `const editor = ${EDITOR};
       const { state } = editor;
       const paras = arguments[0].map((text) => state.schema.nodes.paragraph.create(null, state.schema.text(text)));
       editor.view.dispatch(state.tr.replaceWith(state.doc.firstChild.nodeSize, state.doc.content.size, paras));
       editor.commands.focus("end");`,
      texts,
    );

  it("stores a large image another program serves piecewise whole, round after round", { timeout: 300000 }, async () => {
    // About 8 MB of noise: xclip hands it over in pieces of 1 MiB.
    const png = await makeNoiseImage(dir, "large.png", 2900, 2900);
    const bytes = readFileSync(png);
    assert.ok(bytes.length > 7_000_000, `${bytes.length} bytes`);
    for (let round = 0; round < 3; round++) {
      await offerWithXclip(png, "image/png");
      await resetPage([`Round ${round}`]);
      await pasteKeys(app.driver);
      const figure = await waitFor(
        async () => (await blocks(app.driver)).find((b) => b.type === "imageFigure" && b.assetId),
        `round ${round}: the pasted figure filled`,
        { timeout: 60000 },
      );
      assert.equal(figure.assetId, sha256(bytes), `round ${round}: the stored image is the file`);
      assert.ok(readFileSync(join(vault, ".app/assets/blobs", `${figure.assetId}.png`)).equals(bytes), `round ${round}: the blob`);
      assert.deepEqual(await imageErrors(app.driver), [], `round ${round}`);
    }
    await stopXclipOwners();
    // The pasted picture drawn (from its preview), in both themes at two widths.
    await waitFor(
      () => app.driver.executeScript(`return [...document.querySelectorAll(".image-figure img")].some((img) => img.complete && img.naturalWidth > 0)`),
      "the pasted picture drawn",
      { timeout: 60000 },
    );
    for (const width of [810, 1280]) {
      valueOf(await shell(app.driver, "window.set_size", { label: "main", width, height: 760 }));
      for (const theme of ["light", "dark"]) {
        await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
        await pause(300);
        writeFileSync(join(SHOTS, `clipboard-large-paste-${theme}-${width}.png`), await takeScreenshot(app.driver), "base64");
      }
    }
    await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
  });

  it("puts a file dropped from another program where it was dropped, not at the caret", { timeout: 120000 }, async () => {
    const picture = await makeNoiseImage(dir, "dropped.png", 120, 80);
    for (const [round, target] of [2, 0, 3].entries()) {
      const texts = ["One", "Two", "Three", "Four"].map((t) => `${t} ${round}`);
      await resetPage(texts);
      // The caret in the first paragraph; the drop over another.
      await app.driver.executeScript(`${EDITOR}.commands.setTextSelection(${EDITOR}.state.doc.firstChild.nodeSize + 2)`);
      const rect = await app.driver.executeScript(
        `let dom = null;
         ${EDITOR}.state.doc.forEach((node, offset) => { if (node.textContent === arguments[0]) dom = ${EDITOR}.view.nodeDOM(offset); });
         const r = dom.getBoundingClientRect();
         return { x: Math.round(r.left + Math.min(40, r.width / 2)), y: Math.round(r.top + r.height / 2) };`,
        texts[target],
      );
      const before = (await blocks(app.driver)).filter((b) => b.type === "imageFigure").length;
      assert.equal(valueOf(await shell(app.driver, "automation.drop_files", { uriList: `file://${encodeURI(picture)}\r\n`, ...rect })), 1);
      const list = await waitFor(async () => {
        const now = await blocks(app.driver);
        return now.filter((b) => b.type === "imageFigure" && b.assetId).length > before ? now : null;
      }, `round ${round}: the dropped figure`, { timeout: 30000 });
      const at = list.findIndex((b) => b.text === texts[target]);
      assert.equal(list[at + 1]?.type, "imageFigure", `round ${round}: ${JSON.stringify(list)}`);
    }
  });

  it("pastes text offered only as UTF8_STRING or only as STRING", { timeout: 120000 }, async () => {
    for (const [round, type] of ["UTF8_STRING", "STRING", "UTF8_STRING", "STRING"].entries()) {
      const text = `Pasted as ${type} ${round}`;
      const file = join(dir, `text-${round}.txt`);
      writeFileSync(file, text);
      await offerWithXclip(file, type);
      await resetPage(["Before "]);
      const figures = async () => (await blocks(app.driver)).filter((b) => b.type === "imageFigure").length;
      const figuresBefore = await figures();
      await pause(round * 100);
      await pasteKeys(app.driver);
      await waitFor(
        async () => (await blocks(app.driver)).some((b) => b.text?.includes(text)),
        `"${text}" in the page`,
      );
      assert.equal(await figures(), figuresBefore, "no image, nor a placeholder left");
    }
    await stopXclipOwners();
  });

  it("answers a picture chosen with Enter in the real dialog's location field, keys typed right after", { timeout: 180000 }, async () => {
    const picture = await makeNoiseImage(dir, "chosen from the keyboard.png", 160, 90);
    const dialogOpen = async () => (await runProgram("xdotool", ["search", "--onlyvisible", "--name", "^Open$"])).code === 0;
    for (const [round, wait] of [200, 250, 300].entries()) {
      await resetPage([`Round ${round}`]);
      const figures = async () => (await blocks(app.driver)).filter((b) => b.type === "imageFigure" && b.assetId).length;
      const before = await figures();
      const errorsBefore = (await imageErrors(app.driver)).length;
      await app.driver.actions().sendKeys(Key.ENTER, "/image").perform();
      await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".slash-menu"))`), "the slash menu");
      await app.driver.actions().sendKeys(Key.ENTER).perform();
      const id = (await waitFor(() => xdotool("search", "--onlyvisible", "--name", "^Open$").catch(() => ""), "the dialog")).split("\n")[0];
      await xdotool("windowactivate", "--sync", id);
      await waitFor(async () => (await xdotool("getwindowfocus")) === id, "the dialog focused");
      await pause(300);
      // "/" opens the location field; the path typed as a person types it.
      await xdotool("type", "--delay", "40", picture);
      await pause(300);
      await xdotool("key", "Return");
      await pause(wait);
      await xdotool("type", "--delay", "60", "ab");
      // A completion still shown takes a Return, as it does for a person, who presses it again.
      for (let again = 0; again < 3 && (await dialogOpen()); again++) {
        await pause(1000);
        if (await dialogOpen()) await xdotool("key", "Return");
      }
      await waitFor(async () => !(await dialogOpen()), `round ${round}: the dialog closed`);
      // The picture, or a message saying why not.
      const outcome = await waitFor(async () => {
        if ((await figures()) > before) return "image";
        const errors = await imageErrors(app.driver);
        return errors.length > errorsBefore ? `error: ${errors.at(-1)}` : null;
      }, `round ${round}: the picture or a message`, { timeout: 20000 });
      // The keys typed while the dialog was still answering never reach its location field, so
      // the file chosen is the file answered.
      assert.equal(outcome, "image", `round ${round}, keys ${wait} ms after Return`);
    }
  });
});
