// Format items chosen in the real menu bar act on what the user selected with the pointer, in the
// main window and in an editor window: a figure clicked, then Divider, keeps the figure and puts
// the divider after it; two cells drag-selected, then Bold, make both bold. The menu is opened
// with real keys (F10 and the arrows), so it takes the focus from the page as a person's does.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key, Origin, until } from "selenium-webdriver";
import { choose, handleOf, invoke, launchVelmor, openPageRow, pageFile, shell, startWindowManager, takeScreenshot, valueOf, waitFor, xdotool } from "./harness.mjs";
import { makeNoiseImage } from "./image_helpers.mjs";

const SHOTS = process.env.VELMOR_E2E_SHOTS;
const ROUNDS = Number(process.env.ROUNDS_OVERRIDE ?? 3);
const WHERES = (process.env.WHERE_OVERRIDE ?? "main,window").split(",");
// One page per round and per window, so every round starts from the same blocks.
const pageId = (where, round) => `5e1ec7a0-0000-4000-8000-${where === "main" ? "1" : "2"}${String(round).padStart(11, "0")}`;
const BANNER_PAGE = "5e1ec7a0-0000-4000-8000-300000000000";
const pause = () => new Promise((r) => setTimeout(r, Math.floor(Math.random() * 300)));

const t = (text) => ({ type: "text", text });
const para = (text) => ({ type: "paragraph", content: [t(text)] });
const cell = (text) => ({ type: "tableCell", content: [para(text)] });

let windowManager;
let app;
let vault;
let dir;
let asset;
before(async () => {
  windowManager = await startWindowManager({ holdKeys: [] });
  dir = mkdtempSync(join(tmpdir(), "velmor-menu-selection-"));
  app = await launchVelmor();
  vault = valueOf(await invoke(app.driver, "init_default_vault")).vaultRoot;
  valueOf(await invoke(app.driver, "complete_onboarding"));
  // The program stores only pictures the user chose.
  const photo = await makeNoiseImage(dir, "photo.png", 320, 160);
  await choose(app.driver, photo);
  [asset] = valueOf(await invoke(app.driver, "import_image_paths", { paths: [photo] }));
  const figure = { type: "imageFigure", attrs: { assetId: asset.assetId, ext: asset.ext, mime: asset.mime, naturalWidth: 320, naturalHeight: 160 }, content: [{ type: "figcaption" }] };
  const table = { type: "table", content: [{ type: "tableRow", content: [cell("left"), cell("right")] }] };
  for (const where of WHERES) {
    for (let round = 0; round < ROUNDS; round++) {
      const id = pageId(where, round);
      const page = pageFile(id, `Selection ${where} ${round}`, [para("before"), figure, table, para("after")]);
      writeFileSync(join(vault, "velmor_pages", `${id}.json`), JSON.stringify(page));
    }
  }
  writeFileSync(join(vault, "velmor_pages", `${BANNER_PAGE}.json`), JSON.stringify(pageFile(BANNER_PAGE, "Banner", [para("to the trash")])));
  await app.driver.get("velmor://localhost/index.html");
  await waitFor(() => app.driver.executeScript(`return document.querySelectorAll("[data-page-drag-id]").length === ${WHERES.length * ROUNDS + 1}`), "the page list", { timeout: 20000 });
});
after(async () => {
  await app?.quit();
  await windowManager?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const driver = () => app.driver;
const call = (op, args = {}) => shell(app.driver, op, args);
const stored = (id) => JSON.parse(readFileSync(join(vault, "velmor_pages", `${id}.json`), "utf8")).content.content;
const EDITOR = `document.querySelector(".page-editor .tiptap-content")`;

/** The kind of the editor's selection now: "node:<type>", "cells:<count>" or "text". */
const selectionKind = () =>
  driver().executeScript(`const s = ${EDITOR}.editor.state.selection;
    if (s.node) return "node:" + s.node.type.name;
    if (s.$anchorCell) return "cells:" + s.ranges.length;
    return "text";`);

/** Presses the real pointer's first button at the first point of the window's page, moves through the others and lets go. */
async function pointerAt(label, { x, y }) {
  const win = await windowLabelled(label);
  return ["mousemove", "--window", String(win.xid), String(Math.round(win.viewX + x)), String(Math.round(win.viewY + y))];
}

async function pointerDrag(label, points) {
  const win = await windowLabelled(label);
  const at = ({ x, y }) => ["mousemove", "--window", String(win.xid), String(Math.round(win.viewX + x)), String(Math.round(win.viewY + y))];
  await xdotool(...at(points[0]));
  await new Promise((r) => setTimeout(r, 80));
  await xdotool("mousedown", "1");
  for (const point of points.slice(1)) {
    await new Promise((r) => setTimeout(r, 40 + Math.floor(Math.random() * 120)));
    await xdotool(...at(point));
  }
  await new Promise((r) => setTimeout(r, 80));
  await xdotool("mouseup", "1");
}

/** Opens a menu of the window's bar with F10 and the arrows, and activates its item at `index` (0 the first). */
async function chooseWithKeys(xid, menu, index) {
  await xdotool("windowactivate", "--sync", String(xid));
  const tops = valueOf(await call("automation.menu")).map((m) => m.label);
  await xdotool("key", "F10");
  for (let i = 0; i < tops.indexOf(menu); i++) await xdotool("key", "Right");
  await xdotool("key", "Down");
  for (let i = 0; i < index; i++) await xdotool("key", "Down");
  await pause();
  await xdotool("key", "Return");
}

// The Format menu's items the keys pass over (separators are skipped).
const FORMAT_ITEMS = ["Bold", "Italic", "Underline", "Highlight", "Clear Formatting", "Text", "Heading 1", "Heading 2", "Heading 3", "Bulleted list", "Numbered List", "To-do list", "Quote", "Divider"];

async function openIn(where, id) {
  await driver().switchTo().window(await handleOf(driver(), "main"));
  if (where === "main") {
    await openPageRow(driver(), id);
    return (await windowLabelled("main")).xid;
  }
  await openPageRow(driver(), id);
  const row = await driver().findElement(By.css(`[data-page-drag-id="${id}"] .page-row-main`));
  await driver().actions().contextClick(row).perform();
  const item = await driver().wait(until.elementLocated(By.xpath("//*[normalize-space(text())='Open in new window']")), 5000);
  await driver().executeScript("arguments[0].closest('button, [role=menuitem]').click()", item);
  const label = `editor-${id}`;
  await driver().switchTo().window(await handleOf(driver(), label));
  // The right button of the row's menu is not held in the new window.
  await driver().actions().clear();
  await waitFor(() => driver().executeScript(`return Boolean(${EDITOR}?.editor)`), "the editor window's editor");
  return waitFor(async () => (await windowLabelled(label))?.xid, "the editor window listed");
}

async function windowLabelled(label) {
  return valueOf(await call("automation.windows")).windows.find((w) => w.label === label);
}

async function closeEditorWindow(id) {
  // Asked from the main window: a script in flight in the window that closes gets no answer.
  await driver().switchTo().window(await handleOf(driver(), "main"));
  valueOf(await call("automation.request_close", { label: `editor-${id}` }));
  await waitFor(async () => !(await windowLabelled(`editor-${id}`)), "the editor window closed");
}

const storedTypes = (id) => stored(id).map((n) => n.type);
const cellsBold = (id) =>
  stored(id)
    .find((n) => n.type === "table")
    .content[0].content.map((c) => Boolean(c.content[0].content?.every((x) => x.marks?.some((m) => m.type === "bold"))));

for (const where of WHERES) {
  describe(`format items from the menu bar in the ${where === "main" ? "main window" : "editor window"}`, () => {
    for (let round = 0; round < ROUNDS; round++) {
      it(`round ${round + 1}: Divider after a clicked figure keeps the figure, Bold on two dragged cells makes both bold`, async () => {
        const id = pageId(where, round);
        const xid = await openIn(where, id);
        try {
        await waitFor(() => driver().executeScript(`return document.querySelector(".page-editor .image-figure img")?.complete === true`), "the picture shown");

        const picture = await driver().findElement(By.css(".page-editor .image-figure img"));
        await driver().actions().move({ origin: picture }).pause(Math.floor(Math.random() * 200)).click().perform();
        await waitFor(async () => (await selectionKind()) === "node:imageFigure", "the figure selected");
        await pause();
        await chooseWithKeys(xid, "Format", FORMAT_ITEMS.indexOf("Divider"));
        await waitFor(() => {
          try {
            return storedTypes(id).join(",") === "title,paragraph,imageFigure,horizontalRule,table,paragraph";
          } catch {
            return false;
          }
        }, "the figure and a divider after it in the page file").catch(async (error) => {
          throw new Error(`${error.message}; the selection ${await selectionKind()}, the blocks ${storedTypes(id)}`);
        });
        assert.equal(stored(id).find((n) => n.type === "imageFigure").attrs.assetId, asset.assetId);
        if (SHOTS && round === 0) await screenshots(`${where}-divider`);


        // A drag from the first cell's text into the second's with the real pointer, as a hand makes it.
        // The pointer rests over the table first (the figure's controls go when it leaves), and
        // the cells are measured once the page has stopped moving.
        const label = where === "main" ? "main" : `editor-${id}`;
        const over = await driver().executeScript(`const r = document.querySelector(".page-editor table").getBoundingClientRect(); return { x: r.left + 30, y: r.top + r.height / 2 };`);
        await xdotool(...(await pointerAt(label, over)));
        let previous = "";
        const [left, right] = await waitFor(async () => {
          const now = await driver().executeScript(
            `return [...document.querySelectorAll(".page-editor td p")].map((p) => { const r = p.getBoundingClientRect(); return { x: Math.round(r.left + 12), y: Math.round(r.top + r.height / 2) }; })`,
          );
          const same = JSON.stringify(now) === previous;
          previous = JSON.stringify(now);
          if (!same) await new Promise((r) => setTimeout(r, 150));
          return same && now;
        }, "the table at rest");
        await pointerDrag(label, [left, { x: left.x + 15, y: left.y }, { x: (left.x + right.x) / 2, y: left.y }, right]);
        await waitFor(async () => (await selectionKind()) === "cells:2", "the two cells selected");
        await pause();
        await chooseWithKeys(xid, "Format", FORMAT_ITEMS.indexOf("Bold"));
        await waitFor(() => {
          try {
            return cellsBold(id).join(",") === "true,true";
          } catch {
            return false;
          }
        }, "both cells bold in the page file").catch(async (error) => {
          throw new Error(`${error.message}; the selection ${await selectionKind()}, the table ${JSON.stringify(stored(id).find((n) => n.type === "table"))}`);
        });
        assert.equal(storedTypes(id).join(","), "title,paragraph,imageFigure,horizontalRule,table,paragraph");
        } finally {
          if (where === "window") await closeEditorWindow(id);
        }
      });
    }
  });
}

/** The window in light and dark at two widths, with the selected figure and its divider. */
async function screenshots(name) {
  const window = driver().manage().window();
  const { width, height } = await window.getRect();
  for (const w of [810, 1280]) {
    await window.setRect({ width: w, height: Math.min(height, 860) });
    await driver().executeScript(`document.querySelector(".page-editor hr")?.scrollIntoView({ block: "center" })`);
    for (const theme of ["light", "dark"]) {
      await driver().executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
      await new Promise((r) => setTimeout(r, 300));
      writeFileSync(join(SHOTS, `menu-selection-${name}-${w}-${theme}.png`), await takeScreenshot(driver()), "base64");
      if (!name.startsWith("main")) continue;
      // The figure's own menu, opened on it.
      const picture = await driver().findElement(By.css(".page-editor .image-figure img"));
      await driver().actions({ async: true }).contextClick(picture).perform();
      await waitFor(async () => (await driver().findElements(By.css(".context-menu"))).length > 0, "the figure's menu");
      await new Promise((r) => setTimeout(r, 300));
      writeFileSync(join(SHOTS, `menu-selection-${name}-menu-${w}-${theme}.png`), await takeScreenshot(driver()), "base64");
      await driver().actions({ async: true }).sendKeys(Key.ESCAPE).perform();
      await waitFor(async () => (await driver().findElements(By.css(".context-menu"))).length === 0, "the figure's menu closed");
    }
  }
  await driver().executeScript(`document.documentElement.removeAttribute("data-theme")`);
  await window.setRect({ width, height });
}

// The editor window's banner is drawn in the window's theme: a dark window shows no light strip.
describe("the editor window's banner", () => {
  it("follows the light and the dark theme, readable in both", async () => {
    const xid = await openIn("window", BANNER_PAGE);
    assert.ok(xid);
    const editorWindow = await driver().getWindowHandle();
    await driver().switchTo().window(await handleOf(driver(), "main"));
    valueOf(await invoke(driver(), "trash_page", { id: BANNER_PAGE }));
    await driver().executeScript(`window.__VELMOR__.post({ kind: "emit", event: "page-trashed", payload: { pageId: arguments[0] } })`, BANNER_PAGE);
    await driver().switchTo().window(editorWindow);
    await waitFor(() => driver().executeScript(`return Boolean(document.querySelector(".editor-window__banner--error"))`), "the banner");
    const window = driver().manage().window();
    const { width, height } = await window.getRect();
    for (const theme of ["light", "dark"]) {
      await driver().executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
      const colours = await driver().executeScript(`
        const parse = (text) => { const [r, g, b, a = 1] = text.match(/[\\d.]+/g).map(Number); return { r, g, b, a }; };
        const banner = document.querySelector(".editor-window__banner--error");
        const under = parse(getComputedStyle(document.querySelector(".editor-window")).backgroundColor);
        const own = parse(getComputedStyle(banner).backgroundColor);
        const mix = (k) => own[k] * own.a + under[k] * (1 - own.a);
        return { background: { r: mix("r"), g: mix("g"), b: mix("b") }, text: parse(getComputedStyle(banner).color) };`);
      const luminance = ({ r, g, b }) => {
        const lin = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
      };
      const [bg, fg] = [luminance(colours.background), luminance(colours.text)];
      const contrast = (Math.max(bg, fg) + 0.05) / (Math.min(bg, fg) + 0.05);
      if (theme === "dark") assert.ok(bg < 0.1, `a dark banner in the dark theme: ${JSON.stringify(colours)}`);
      else assert.ok(bg > 0.6, `a light banner in the light theme: ${JSON.stringify(colours)}`);
      assert.ok(contrast >= 4.5, `readable in the ${theme} theme (${contrast.toFixed(1)}): ${JSON.stringify(colours)}`);
      if (SHOTS) {
        for (const w of [810, 1280]) {
          await window.setRect({ width: w, height: Math.min(height, 700) });
          await new Promise((r) => setTimeout(r, 300));
          writeFileSync(join(SHOTS, `menu-selection-banner-${w}-${theme}.png`), await takeScreenshot(driver()), "base64");
        }
        await window.setRect({ width, height });
      }
    }
    await driver().executeScript(`document.documentElement.removeAttribute("data-theme")`);
    await driver().switchTo().window(await handleOf(driver(), "main"));
  });
});
