// Leaving a page right after a large picture was pasted into it, at a person's speed in the real
// program: another row clicked, Duplicate, New note, the editor window closed, Control+Q. The
// page holds the finished figure afterwards (after a restart too), never a placeholder and never
// nothing. The picture comes from xclip, or from an owner slow to answer (a busy program), so the
// page is left while the picture is still on its way. A picture chosen in the file dialog or
// dropped from a file manager, stored by path, is waited for the same way. Keys for the quit and
// the window close come from xdotool; openbox is the window manager.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { markOnboarded, vaultPagesDir } from "./core-vault.mjs";
import { launchVelmor, openEditorWindow, openPageRow, pageFile, shell, startWindowManager, takeScreenshot, valueOf, waitFor, xdotool } from "./harness.mjs";
import { makeLargeImage, makeNoiseImage, offerSlowly, offerWithXclip, stopXclipOwners } from "./image_helpers.mjs";

const A = "7c2e9d10-1a2b-4c3d-8e4f-000000000001";
const B = "7c2e9d10-1a2b-4c3d-8e4f-000000000002";
const SHOTS = process.env.VELMOR_E2E_SHOTS ?? tmpdir();
const EDITOR = `document.querySelector(".tiptap-content").editor`;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const para = (text) => ({ type: "paragraph", content: [{ type: "text", text }] });

function homeWithPages() {
  const home = mkdtempSync(join(tmpdir(), "velmor-e2e-"));
  markOnboarded(home);
  const dir = vaultPagesDir(home);
  writeFileSync(join(dir, `${A}.json`), JSON.stringify(pageFile(A, "Pasting", [para("First line.")])));
  writeFileSync(join(dir, `${B}.json`), JSON.stringify(pageFile(B, "Other", [para("Elsewhere.")])));
  return home;
}

const pagesDir = (app) => join(app.dataDir, "vault", "velmor_pages");
const storedPage = (app, id) => {
  try {
    return JSON.parse(readFileSync(join(pagesDir(app), `${id}.json`), "utf8"));
  } catch {
    return null;
  }
};
/** The names of the image files in the vault's store, at any depth. */
const storedImages = (app) => readdirSync(join(app.dataDir, "vault", ".app", "assets"), { recursive: true }).map((name) => String(name).split("/").pop());
const storedFigures = (app, id) => (storedPage(app, id)?.content.content ?? []).filter((n) => n.type === "imageFigure").map((n) => n.attrs);

/** Waits until the stored page holds `count` figures, every one finished (an image, no import id). */
async function expectFinishedFigures(app, id, count, what) {
  let last;
  try {
    await waitFor(() => {
      last = storedFigures(app, id);
      return last.length === count;
    }, what, { timeout: 30000 });
  } catch (error) {
    throw new Error(`${error.message}; stored figures: ${JSON.stringify(last)}`);
  }
  for (const figure of last) {
    assert.ok(figure.assetId && figure.importId == null, `${what}: ${JSON.stringify(figure)}`);
    assert.ok(storedImages(app).some((name) => name.startsWith(figure.assetId)), `${what}: the image file of ${figure.assetId}`);
  }
}

const rowOf = (driver, id) => driver.findElement(By.css(`[data-page-drag-id="${id}"] .page-row-main`));
const caretAtEnd = (driver) => driver.executeScript(`${EDITOR}.commands.focus("end")`);
const editorOf = (driver, id) =>
  waitFor(
    () => driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${id}"] .tiptap-content')?.editor?.isInitialized)`),
    `the editor of ${id}`,
    { timeout: 30000 },
  );

async function windows(app) {
  return valueOf(await shell(app.driver, "automation.windows")).windows;
}
async function activate(app, label) {
  const win = await waitFor(async () => (await windows(app)).find((w) => w.label === label && w.visible && w.xid), `${label} visible`);
  await xdotool("windowactivate", "--sync", String(win.xid));
  await waitFor(async () => (await windows(app)).find((w) => w.label === label)?.active, `${label} focused`);
}

describe("leaving a page right after pasting a picture into it", () => {
  let windowManager;
  let dir;
  let big;
  let chosen;
  let app;
  before(async () => {
    windowManager = await startWindowManager();
    dir = mkdtempSync(join(tmpdir(), "velmor-leave-imports-"));
    // 4000 × 3000: its preview is made and its store takes a while; the file fits one xclip transfer.
    big = await makeLargeImage(dir, "big.png", 4000, 3000);
    // Full 4000 × 3000 noise (10 MB each): storing six of them by path takes a while. The
    // sanitizer build (its runs set E2E_REPORTS) stores so slowly that two outlast the click, and
    // six can outlast the leave's bounded wait on a loaded machine.
    const pictures = process.env.E2E_REPORTS ? 2 : 6;
    chosen = await Promise.all(Array.from({ length: pictures }, (_, n) => makeNoiseImage(dir, `noise-${n + 1}.png`, 4000, 3000)));
    app = await launchVelmor({ home: homeWithPages(), args: ["--single-instance"] });
    await waitFor(() => app.driver.executeScript("return document.querySelectorAll('[data-page-drag-id]').length === 2"), "the page list");
  });
  after(async () => {
    await stopXclipOwners();
    await app?.quit();
    await windowManager?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  // Every test is bounded: one that waits on a web view that stopped answering fails.
  const BOUND = { timeout: 240000 };

  // How long the slow owner takes to answer each request: the paste is still being stored when
  // the page is left, well within the wait.
  const SLOW_MS = 1000;

  /** Offers the picture (slowly when `slow`), with the caret on a new line at the end of page `id`. */
  async function pasteInto(id, slow = false) {
    if (slow) await offerSlowly(big, "image/png", SLOW_MS);
    else await offerWithXclip(big, "image/png");
    await openPageRow(app.driver, id);
    await editorOf(app.driver, id);
    await caretAtEnd(app.driver);
    await app.driver.actions().sendKeys(Key.ENTER).perform();
  }

  it("another row clicked 0 to 150 ms after the paste: the page left holds the finished figure", BOUND, async () => {
    const rounds = [[0, false], [50, false], [150, false], [50, true], [0, true]];
    for (const [round, [wait, slow]] of rounds.entries()) {
      await pasteInto(A, slow);
      const before = storedFigures(app, A).length;
      const row = await rowOf(app.driver, B);
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).pause(wait).move({ origin: row }).press().release().perform();
      if (round === 3) {
        // The page stays while its picture is stored, showing the placeholder.
        for (const theme of ["light", "dark"]) {
          for (const width of [810, 1280]) {
            valueOf(await shell(app.driver, "window.set_size", { label: "main", width, height: 760 }));
            await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
            const shown = await app.driver.executeScript(
              `return document.querySelector('.page-editor[data-page="${A}"] .image-figure-placeholder-label')?.textContent ?? null`,
            );
            writeFileSync(join(SHOTS, `leave-imports-waiting-${theme}-${width}${shown ? "" : "-gone"}.png`), await takeScreenshot(app.driver), "base64");
          }
        }
        await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
      }
      await editorOf(app.driver, B);
      await expectFinishedFigures(app, A, before + 1, `round ${round}, row clicked ${wait} ms after the paste${slow ? " from a slow owner" : ""}`);
      if (round === 3) {
        await openPageRow(app.driver, A);
        await editorOf(app.driver, A);
        await waitFor(
          () => app.driver.executeScript(`return document.querySelectorAll(".image-figure img.image-figure-img").length > 0 && !document.querySelector(".image-figure-placeholder")`),
          "the finished figure drawn",
          { timeout: 60000 },
        );
        for (const theme of ["light", "dark"]) {
          await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
          await pause(250);
          writeFileSync(join(SHOTS, `leave-imports-after-${theme}.png`), await takeScreenshot(app.driver), "base64");
        }
        await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
      }
    }
  });

  // Files stored by path (the slash menu's Image answered by the file dialog, a file manager's
  // drop) are waited for the same way, and land in the page they were given to, not the next.
  it("another row clicked 50 ms after choosing or dropping a picture: the page left holds it, the next none", BOUND, async () => {
    for (const [round, how] of ["drop", "slash", "drop", "slash"].entries()) {
      await openPageRow(app.driver, A);
      await editorOf(app.driver, A);
      await caretAtEnd(app.driver);
      const before = storedFigures(app, A).length;
      const others = storedFigures(app, B).length;
      const row = await rowOf(app.driver, B);
      if (how === "slash") {
        valueOf(await shell(app.driver, "automation.script_dialogs", { answers: [chosen] }));
        await app.driver.actions().sendKeys(Key.ENTER, "/image").perform();
        await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".slash-menu"))`), "the slash menu");
        await app.driver.actions().sendKeys(Key.ENTER).pause(50).move({ origin: row }).press().release().perform();
      } else {
        assert.equal(valueOf(await shell(app.driver, "automation.drop_files", { uriList: chosen.map((path) => `file://${encodeURI(path)}\r\n`).join(""), x: 300, y: 200 })), chosen.length);
        await app.driver.actions().pause(50).move({ origin: row }).press().release().perform();
      }
      await editorOf(app.driver, B);
      await expectFinishedFigures(app, A, before + chosen.length, `round ${round}: row clicked 50 ms after the ${how}`);
      await pause(500);
      assert.equal(storedFigures(app, B).length, others, `round ${round}: the next page took no picture`);
      const shownThere = await app.driver.executeScript(`return document.querySelectorAll('.page-editor[data-page="${B}"] .image-figure').length`);
      assert.equal(shownThere, others, `round ${round}: the next page shows no picture`);
    }
  });

  it("Duplicate and New note right after the paste: the page left holds the finished figure", BOUND, async () => {
    const listed = () => readdirSync(pagesDir(app)).filter((name) => name.endsWith(".json")).length;
    for (const how of ["Duplicate", "New note"]) {
      await pasteInto(A, true);
      await activate(app, "main");
      const before = storedFigures(app, A).length;
      const pages = listed();
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).perform();
      if (how === "Duplicate") {
        await app.driver.actions().contextClick(await rowOf(app.driver, A)).perform();
        const item = await waitFor(async () => {
          const found = await app.driver.findElements(By.xpath(`//button[@role='menuitem'][.//span[normalize-space(.)='Duplicate']]`));
          return found[0] && (await found[0].isDisplayed()) ? found[0] : null;
        }, "the menu item Duplicate");
        // The menu scales in over 0.14 s; a click during that lands beside the moving item.
        await pause(200);
        await app.driver.actions().move({ origin: item }).press().release().perform();
      } else {
        // The menu's accelerator, as a person's Control+N reaches it.
        await xdotool("key", "ctrl+n");
      }
      await waitFor(() => listed() === pages + 1, `the page ${how} makes`, { timeout: 30000 });
      await expectFinishedFigures(app, A, before + 1, `${how} right after the paste`);
    }
  });

  it("an editor window closed right after a paste there: its page holds the finished figure", BOUND, async () => {
    const label = `editor-${B}`;
    const main = await app.driver.getWindowHandle();
    for (const round of [0, 1]) {
      if (round === 1) await offerSlowly(big, "image/png", SLOW_MS);
      else await offerWithXclip(big, "image/png");
      const before = storedFigures(app, B).length;
      await openEditorWindow(app.driver, B);
      await activate(app, label);
      await caretAtEnd(app.driver);
      await app.driver.actions().sendKeys(Key.ENTER).keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).pause(round * 100).perform();
      await xdotool("key", "alt+F4");
      // The window's page answers the close once its picture is in and saved.
      await app.driver.switchTo().window(main);
      await waitFor(async () => !(await windows(app)).some((w) => w.label === label), "the editor window closed", { timeout: 30000 });
      await expectFinishedFigures(app, B, before + 1, `round ${round}: the editor window closed after the paste`);
    }
  });

  it("Control+Q 60 ms after the paste: after a restart the page holds the finished figure", BOUND, async () => {
    for (const round of [0, 1]) {
      await pasteInto(A, round === 1);
      const before = storedFigures(app, A).length;
      const { pid } = valueOf(await shell(app.driver, "automation.windows"));
      await activate(app, "main");
      // One xdotool run: Control+Q 60 ms after Control+V.
      await xdotool("key", "--delay", "60", "ctrl+v", "ctrl+q");
      await waitFor(() => {
        try {
          process.kill(pid, 0);
          return false;
        } catch {
          return true;
        }
      }, "the program to end", { timeout: 20000 });
      const home = app.home;
      await app.quit({ keepHome: true });
      await stopXclipOwners();
      app = await launchVelmor({ home, args: ["--single-instance"] });
      await waitFor(() => app.driver.executeScript("return document.querySelectorAll('[data-page-drag-id]').length >= 2"), "the page list");
      await expectFinishedFigures(app, A, before + 1, `round ${round}: after the restart`);
      await openPageRow(app.driver, A);
      await editorOf(app.driver, A);
      const figures = await app.driver.executeScript(
        `const out = []; ${EDITOR}.state.doc.forEach((n) => { if (n.type.name === "imageFigure") out.push(n.attrs.assetId); }); return out;`,
      );
      assert.equal(figures.length, before + 1);
    }
  });
});
