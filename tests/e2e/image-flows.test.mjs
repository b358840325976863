// Image flows at a person's speed in the real program: typing right after choosing a picture,
// every image flow in an editor window, and leaving a page while its paste is being stored.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { handleOf, invoke, keepFramesComing, launchVelmor, openPageRow, pageFile, shell, takeScreenshot, valueOf, waitFor } from "./harness.mjs";
import { makeNoiseImage as makeImage, offerWithXclip } from "./image_helpers.mjs";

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

  it("keeps the chosen image and every key typed right after choosing it", async () => {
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

  it("leaves a page during a paste: the page holds the finished figure or none, never a placeholder", async () => {
    const big = await makeImage(dir, "big.png", 2000, 1400);
    for (const wait of [0, 60, 100]) {
      // A fresh owner each time: one whose transfer was cut short may never answer again.
      await offerWithXclip(big, "image/png");
      await openPageRow(app.driver, A);
      const before = (storedBlocks(vault, A) ?? []).filter((n) => n.type === "imageFigure").length;
      await app.driver.executeScript(`${EDITOR}.commands.focus("end")`);
      await app.driver.actions().sendKeys(Key.ENTER).keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).pause(wait).perform();
      if (wait === 0) {
        await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".image-figure-placeholder"))`), "the placeholder", { interval: 5 });
        writeFileSync(join(SHOTS, "image-flows-placeholder.png"), await app.driver.takeScreenshot(), "base64");
        // No empty line is left above the placeholder; the caret stays in the line below it.
        const list = await blocks(app.driver);
        const at = list.findIndex((n) => n.type === "imageFigure" && n.importId);
        assert.notDeepEqual(list[at - 1], { type: "paragraph", text: "" }, JSON.stringify(list));
        assert.deepEqual(list[at + 1], { type: "paragraph", text: "" });
        const caretBlock = await app.driver.executeScript(`const { $from } = ${EDITOR}.state.selection; return $from.index(0);`);
        assert.equal(caretBlock, at + 1);
      }
      await app.driver.executeScript(`document.querySelector('[data-page-drag-id="${B}"] .page-row-main').click()`);
      await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${B}"] .tiptap-content'))`), "page B");
      // The paste is stored meanwhile; its page was left.
      await pause(1500);
      for (const where of ["stored", "reopened"]) {
        let list;
        if (where === "reopened") {
          await openPageRow(app.driver, A);
          list = (await blocks(app.driver)).filter((n) => n.type === "imageFigure");
        } else {
          list = (storedBlocks(vault, A) ?? []).filter((n) => n.type === "imageFigure").map((n) => ({ ...n.attrs }));
        }
        assert.ok(list.every((f) => f.assetId && f.importId == null), `${where} after ${wait} ms: ${JSON.stringify(list)}`);
        assert.ok(list.length === before || list.length === before + 1, `${where}: ${list.length} figures`);
      }
      const placeholders = await app.driver.executeScript(`return document.querySelectorAll(".image-figure-placeholder-loading").length`);
      assert.equal(placeholders, 0);
      await openPageRow(app.driver, B);
    }
    await openPageRow(app.driver, A);
    await shots("left-during-paste");
  });

  it("in an editor window: paste, the slash menu's image and a drop each give a finished figure, and errors show", async () => {
    const main = await app.driver.getWindowHandle();
    const label = `editor-${B}`;
    valueOf(
      await shell(app.driver, "webview.create_window", {
        label,
        url: `index.html?mode=editor&pageId=${B}`,
        options: { title: "Velmor", width: 720, height: 600, minWidth: 480, minHeight: 400, center: true },
      }),
    );
    const handle = await handleOf(app.driver, label);
    await app.driver.switchTo().window(handle);
    try {
      await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".tiptap-content")?.editor?.isInitialized)`), "the editor window's editor");
      await keepFramesComing(app.driver);
      const figuresNow = () => app.driver.executeScript(`let n = 0; ${EDITOR}.state.doc.forEach((node) => { if (node.type.name === "imageFigure" && node.attrs.assetId) n++; }); return n;`);

      // Paste a large picture: it is shown from its preview, announced once made.
      const large = await makeImage(dir, "window-paste.png", 2000, 1400);
      await offerWithXclip(large, "image/png");
      await app.driver.executeScript(`${EDITOR}.commands.focus("end")`);
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).perform();
      await waitFor(async () => (await figuresNow()) === 1 && (await finishedFigures(app.driver)) === 1, "the pasted figure, shown");
      const shown = await app.driver.executeScript(`return decodeURIComponent(document.querySelector(".image-figure img").getAttribute("src"))`);
      assert.match(shown, /derived\/editor/);

      // The slash menu's "Image", with typing right after the choice.
      const chosen = await makeImage(dir, "window-chosen.png", 300, 200);
      valueOf(await shell(app.driver, "automation.script_dialogs", { answers: [[chosen]] }));
      await app.driver.executeScript(`${EDITOR}.commands.focus("end")`);
      await app.driver.actions().sendKeys(Key.ENTER, "/image").perform();
      await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".slash-menu"))`), "the slash menu");
      await app.driver.actions().sendKeys(Key.ENTER).pause(50).sendKeys("In the window").perform();
      await waitFor(async () => (await figuresNow()) === 2 && (await finishedFigures(app.driver)) === 2, "the chosen figure, shown");

      // A file manager's drop, then one that holds no picture.
      const dropped = await makeImage(dir, "window-dropped.jpg", 320, 240);
      assert.equal(valueOf(await shell(app.driver, "automation.drop_files", { uriList: `file://${encodeURI(dropped)}\r\n`, x: 300, y: 300 })), 1);
      await waitFor(async () => (await figuresNow()) === 3 && (await finishedFigures(app.driver)) === 3, "the dropped figure, shown");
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
      }, "the three figures saved");
      assert.ok(JSON.stringify(stored).includes("In the window"));
    } finally {
      await app.driver.switchTo().window(main);
    }
  });
});
