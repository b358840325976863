// Pictures in pages, in the real program: inserted from the file dialog, dropped from a file
// manager, pasted from another program, resized and cropped, copied between pages, and brought
// in with a Markdown file.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { choose, inPage, invoke, launchVelmor, openPageRow, pageFile, runProgram, shell, takeScreenshot, valueOf, waitFor } from "./harness.mjs";
import { makeNoiseImage as makeImage, offerWithXclip } from "./image_helpers.mjs";

const A = "0d6c39a8-6f0b-4c61-9d3e-2f4c1b9a7e01";
const B = "0d6c39a8-6f0b-4c61-9d3e-2f4c1b9a7e02";
const SHOTS = process.env.VELMOR_E2E_SHOTS ?? tmpdir();

/** The open editor's figures: attributes and whether the picture has loaded. */
const figures = (driver) =>
  driver.executeScript(`const editor = document.querySelector(".page-editor .tiptap-content").editor;
    const views = [...document.querySelectorAll(".page-editor .image-figure")];
    const out = [];
    editor.state.doc.forEach((node) => { if (node.type.name === "imageFigure") out.push({ ...node.attrs }); });
    return out.map((attrs, i) => {
      const img = views[i] && views[i].querySelector("img.image-figure-img");
      return { ...attrs, loaded: Boolean(img && img.complete && img.naturalWidth > 0), src: img ? img.getAttribute("src") : null,
        readOnly: !editor.isEditable };
    });`);

const waitForFigures = (driver, count, what) =>
  waitFor(async () => {
    const list = await figures(driver);
    return list.length === count && list.every((f) => f.loaded) ? list : null;
  }, what);

/** Places the caret at the end of the page's last text and gives the editor the focus. */
const caretAtEnd = (driver) =>
  driver.executeScript(`const e = document.querySelector(".page-editor .tiptap-content").editor; e.commands.focus("end");`);

const figurePos = (driver, index) =>
  driver.executeScript(`const e = document.querySelector(".page-editor .tiptap-content").editor; const found = [];
    e.state.doc.forEach((node, pos) => { if (node.type.name === "imageFigure") found.push(pos); }); return found[arguments[0]];`, index);

/** A pointer drag made of the events the figure and the crop dialog listen to. */
const drag = (driver, selector, dx, dy) =>
  inPage(
    driver,
    `const el = document.querySelector(args[0]);
     const r = el.getBoundingClientRect();
     const x = r.left + r.width / 2, y = r.top + r.height / 2;
     const at = (type, cx, cy, target) => target.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, buttons: 1, pointerId: 1, clientX: cx, clientY: cy }));
     at("pointerdown", x, y, el);
     for (let i = 1; i <= 4; i++) { at("pointermove", x + args[1] * i / 4, y + args[2] * i / 4, window); await new Promise((r) => setTimeout(r, 16)); }
     at("pointerup", x + args[1], y + args[2], window);
     done(true);`,
    selector,
    dx,
    dy,
  );

const keys = (driver, ...sequence) => driver.actions().keyDown(Key.CONTROL).sendKeys(...sequence).keyUp(Key.CONTROL).perform();

describe("figures", () => {
  let app;
  let dir;
  let vault;
  const stored = (id) => JSON.parse(readFileSync(join(vault, "velmor_pages", `${id}.json`), "utf8"));
  const storedFigures = (id) => stored(id).content.content.filter((n) => n.type === "imageFigure");

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "velmor-figures-"));
    app = await launchVelmor();
    vault = valueOf(await invoke(app.driver, "init_default_vault")).vaultRoot;
    valueOf(await invoke(app.driver, "complete_onboarding"));
    const para = (text) => ({ type: "paragraph", content: [{ type: "text", text }] });
    writeFileSync(join(vault, "velmor_pages", `${A}.json`), JSON.stringify(pageFile(A, "Figures", [para("A page with pictures.")])));
    writeFileSync(join(vault, "velmor_pages", `${B}.json`), JSON.stringify(pageFile(B, "Second", [para("Pasted here.")])));
    await app.driver.get("velmor://localhost/index.html");
    await waitFor(() => app.driver.executeScript("return document.querySelectorAll('[data-page-drag-id]').length === 2"), "the page list");
    await openPageRow(app.driver, A);
  });
  after(async () => {
    await app?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it("inserts an image chosen in the file dialog and one dropped from a file manager, through their previews", async () => {
    const chosen = await makeImage(dir, "chosen.png", 320, 200);
    await caretAtEnd(app.driver);
    valueOf(await shell(app.driver, "automation.script_dialogs", { answers: [[chosen]] }));
    await app.driver.executeScript(`window.dispatchEvent(new CustomEvent("velmor:insert-image"))`);
    const [first] = await waitForFigures(app.driver, 1, "the chosen image");
    assert.deepEqual([first.ext, first.naturalWidth, first.naturalHeight], ["png", 320, 200]);

    // The host's own drop handler, fed the URI list a file manager sends.
    const dropped = await makeImage(dir, "Dropped Photo.jpg", 2400, 1600);
    const list = `file://${encodeURI(dropped)}\r\n`;
    assert.equal(valueOf(await shell(app.driver, "automation.drop_files", { uriList: list, x: 300, y: 300 })), 1);
    const both = await waitForFigures(app.driver, 2, "the dropped image");
    const photo = both.find((f) => f.ext === "jpg");
    assert.deepEqual([photo.naturalWidth, photo.naturalHeight], [2400, 1600]);
    // Large: the editor shows its smaller preview.
    assert.match(decodeURIComponent(photo.src), /derived\/editor/);
    assert.equal(await waitFor(() => shell(app.driver, "automation.drop_answer").then(valueOf), "the drop's answer"), true);

    // Something that is not an image inserts nothing, says so, and the drop fails for its source.
    const text = join(dir, "notes.txt");
    writeFileSync(text, "words");
    valueOf(await shell(app.driver, "automation.drop_files", { uriList: `file://${encodeURI(text)}\r\n` }));
    await waitFor(async () => (await shell(app.driver, "automation.drop_answer").then(valueOf)) === false, "the refused drop's answer");
    await waitFor(
      () => app.driver.executeScript(`return document.body.textContent.includes("Only image files can be dropped into a page.")`),
      "the message",
    );
    assert.equal((await figures(app.driver)).length, 2);
  });

  it("keeps a resize and a crop after a save and a reopen", async () => {
    await drag(app.driver, ".page-editor .image-figure:nth-of-type(1) .image-figure-resize-right", -200, 0);
    const resized = (await figures(app.driver))[0].widthPct;
    assert.ok(resized < 100 && resized >= 10, String(resized));

    const pos = await figurePos(app.driver, 0);
    // As the context menu's "Crop image…" does; asked again while the picture is still being mounted.
    await waitFor(
      () =>
        app.driver.executeScript(
          `const img = document.querySelector(".image-crop-popover img");
           if (!img) window.dispatchEvent(new CustomEvent("velmor:start-crop", { detail: { pos: arguments[0] } }));
           return Boolean(img && img.complete && img.naturalWidth > 0);`,
          pos,
        ),
      "the crop dialog",
    );
    const imageWidth = await app.driver.executeScript(`return document.querySelector(".image-crop-img").getBoundingClientRect().width`);
    await drag(app.driver, ".image-crop-handle.se", -imageWidth / 2, 0);
    if (SHOTS) writeFileSync(join(SHOTS, "figures-crop-dialog.png"), await takeScreenshot(app.driver), "base64");
    await app.driver.executeScript(`document.querySelector(".image-crop-apply").click()`);
    const cropped = (await figures(app.driver))[0];
    assert.ok(Math.abs(cropped.cropW - 50) < 3, JSON.stringify(cropped));
    assert.equal(cropped.widthPct, Math.round(resized * (cropped.cropW / 100)));

    await waitFor(() => {
      try {
        const [f] = storedFigures(A);
        return f && f.attrs.cropW === cropped.cropW && f.attrs.widthPct === cropped.widthPct && !("src" in f.attrs);
      } catch {
        return false;
      }
    }, "the stored crop");
    await openPageRow(app.driver, B);
    await openPageRow(app.driver, A);
    const [reopened] = await waitForFigures(app.driver, 2, "the reopened figures");
    assert.deepEqual([reopened.widthPct, reopened.cropW, reopened.readOnly], [cropped.widthPct, cropped.cropW, false]);
    const clip = await app.driver.executeScript(`return getComputedStyle(document.querySelector(".page-editor .image-figure-crop-container")).overflow`);
    assert.equal(clip, "hidden");
  });

  it("opens the editor's own menu with the image's items for a right-click on a picture or a placeholder", async () => {
    const d = app.driver;
    await waitForFigures(d, 2, "the two pictures");
    // The web view shows its own menu ("Save Image As…") for a right-click nobody prevented.
    await d.executeScript(`window.__contextMenus = [];
      document.addEventListener("contextmenu", (e) => window.__contextMenus.push(e.defaultPrevented));`);
    const menuItems = () =>
      waitFor(async () => {
        const shown = await d.executeScript(`const menu = document.querySelector(".context-menu--grouped");
          return menu && menu.getBoundingClientRect().width > 0 && getComputedStyle(menu).visibility !== "hidden"
            ? [...menu.querySelectorAll(".context-menu-item-label")].map((l) => l.textContent) : null;`);
        return shown;
      }, "the editor's context menu");
    const clickItem = async (label) => {
      const item = await d.executeScript(
        `return [...document.querySelectorAll(".context-menu--grouped .context-menu-item")].find((b) => b.textContent.startsWith(arguments[0]))`,
        label,
      );
      // The menu scales in; a click during that lands beside the moving item.
      await new Promise((r) => setTimeout(r, 200));
      await d.actions({ async: true }).move({ origin: item }).click().perform();
    };
    const selectedFigure = () =>
      d.executeScript(`const s = document.querySelector(".page-editor .tiptap-content").editor.state.selection;
        return s.node && s.node.type.name === "imageFigure" ? s.from : null;`);
    // What the user sees of each picture (a cropped one's image reaches beyond it).
    const pictures = await d.findElements({ css: ".page-editor .image-figure-crop-container" });
    const expected = [
      ["Cut", "Copy", "Paste", "Page width", "Crop image…", "Replace image…", "Reset crop", "Delete image"],
      ["Cut", "Copy", "Paste", "Page width", "Crop image…", "Replace image…", "Delete image"],
    ];
    const rightClick = async (element) => {
      await d.executeScript(`arguments[0].scrollIntoView({ block: "center" })`, element);
      await d.actions({ async: true }).move({ origin: element }).contextClick().perform();
    };
    for (const [index, picture] of pictures.entries()) {
      await rightClick(picture);
      assert.deepEqual(await menuItems(), expected[index], `picture ${index + 1}`);
      assert.equal(await selectedFigure(), await figurePos(d, index));
      if (SHOTS && index === 0) {
        for (const width of [810, 1280]) {
          // Opened afresh at each width, as the page moves with the window.
          await d.executeScript(`document.querySelector(".context-menu-overlay")?.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }))`);
          valueOf(await shell(d, "window.set_size", { width, height: 860 }));
          await new Promise((r) => setTimeout(r, 200));
          await rightClick(picture);
          await menuItems();
          for (const theme of ["light", "dark"]) {
            await d.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
            await new Promise((r) => setTimeout(r, 300));
            writeFileSync(join(SHOTS, `figures-picture-menu-${theme}-${width}.png`), await takeScreenshot(d), "base64");
          }
        }
        await d.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
      }
      if (index === 1) {
        // Its crop, chosen with the pointer, opens the crop dialog of this picture.
        await clickItem("Crop image…");
        await waitFor(() => d.executeScript(`return Boolean(document.querySelector(".image-crop-popover img"))`), "the crop dialog");
        await d.executeScript(`document.querySelector(".image-crop-cancel").click()`);
      } else {
        await d.executeScript(`document.querySelector(".context-menu-overlay").dispatchEvent(new MouseEvent("mousedown", { bubbles: true }))`);
      }
    }

    // A figure whose image is gone shows a placeholder; its menu deletes it.
    await d.executeScript(`const e = document.querySelector(".page-editor .tiptap-content").editor;
      e.chain().insertContentAt(e.state.doc.content.size, { type: "imageFigure", attrs: { assetId: "${"f".repeat(64)}", ext: "png", mime: "image/png" }, content: [{ type: "figcaption" }] }).run();`);
    const placeholder = await waitFor(
      () => d.executeScript(`return [...document.querySelectorAll(".page-editor .image-figure-placeholder")].find((p) => p.textContent === "Image not found")`),
      "the placeholder",
    );
    await rightClick(placeholder);
    assert.deepEqual(await menuItems(), expected[1]);
    if (SHOTS) {
      for (const theme of ["light", "dark"]) {
        await d.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
        await new Promise((r) => setTimeout(r, 300));
        writeFileSync(join(SHOTS, `figures-placeholder-menu-${theme}.png`), await takeScreenshot(d), "base64");
      }
      await d.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
    }
    await clickItem("Delete image");
    await waitFor(async () => (await figures(d)).length === 2, "the placeholder's figure deleted");
    assert.ok((await d.executeScript("return window.__contextMenus")).every(Boolean), "the web view's own menu stays away");
    assert.deepEqual(await d.executeScript(`return [...document.querySelectorAll(".page-editor .image-figure-crop-container img")].length`), 2);
  });

  it("pastes a PNG another program put on the clipboard", async () => {
    const png = await makeImage(dir, "shot.png", 200, 120);
    await offerWithXclip(png, "image/png");
    await caretAtEnd(app.driver);
    await keys(app.driver, "v");
    const list = await waitForFigures(app.driver, 3, "the pasted image");
    assert.deepEqual([list[2].ext, list[2].naturalWidth, list[2].naturalHeight], ["png", 200, 120]);
  });

  it("copies a figure and pastes the same figure into another page", async () => {
    const pos = await figurePos(app.driver, 0);
    const [source] = await figures(app.driver);
    await app.driver.executeScript(
      `const e = document.querySelector(".page-editor .tiptap-content").editor; e.commands.setNodeSelection(arguments[0]); e.commands.focus();`,
      pos,
    );
    await keys(app.driver, "c");
    await waitFor(async () => {
      const t = await runProgram("xclip", ["-selection", "clipboard", "-t", "TARGETS", "-o"]);
      return t.stdout.includes("com.velmor.image-figure-json");
    }, "the figure on the system clipboard");
    await openPageRow(app.driver, B);
    await caretAtEnd(app.driver);
    await keys(app.driver, "v");
    const [pasted] = await waitForFigures(app.driver, 1, "the pasted figure");
    for (const key of ["widthPct", "cropX", "cropY", "cropW", "cropH", "alt", "naturalWidth", "naturalHeight"]) {
      assert.equal(pasted[key], source[key], key);
    }
    if (SHOTS) {
      await openPageRow(app.driver, A);
      await waitForFigures(app.driver, 3, "page A again");
      // A caption under the first picture, the second one selected.
      await app.driver.executeScript(`const e = document.querySelector(".page-editor .tiptap-content").editor; const found = [];
        e.state.doc.forEach((node, pos) => { if (node.type.name === "imageFigure") found.push(pos); });
        e.chain().insertContentAt(found[0] + 2, "A caption under the picture").setNodeSelection(found[1] + "A caption under the picture".length).run();`);
      for (const width of [810, 1280]) {
        valueOf(await shell(app.driver, "window.set_size", { width, height: 860 }));
        for (const theme of ["light", "dark"]) {
          await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
          await new Promise((r) => setTimeout(r, 300));
          writeFileSync(join(SHOTS, `figures-${theme}-${width}.png`), await takeScreenshot(app.driver), "base64");
        }
      }
      await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
    }
  });

  it("shows a phone photo upright by its orientation tag", async () => {
    const plain = await makeImage(dir, "sideways.jpg", 300, 200);
    const tagged = join(dir, "phone.jpg");
    const made = await runProgram("convert", [plain, "-orient", "right-top", tagged]);
    assert.equal(made.code, 0, made.stderr);
    await openPageRow(app.driver, B);
    const before = (await figures(app.driver)).length;
    await caretAtEnd(app.driver);
    valueOf(await shell(app.driver, "automation.script_dialogs", { answers: [[tagged]] }));
    await app.driver.executeScript(`window.dispatchEvent(new CustomEvent("velmor:insert-image"))`);
    const shown = await waitForFigures(app.driver, before + 1, "the phone photo");
    // Its recorded size is the size as shown.
    assert.deepEqual([shown[before].naturalWidth, shown[before].naturalHeight], [200, 300]);
    const box = await app.driver.executeScript(`const imgs = document.querySelectorAll(".page-editor img.image-figure-img");
      const r = imgs[imgs.length - 1].getBoundingClientRect(); return { width: r.width, height: r.height };`);
    // Stored 300 × 200 and tagged "turn right": upright it is 200 wide and 300 high.
    assert.ok(Math.abs(box.height / box.width - 1.5) < 0.02, JSON.stringify(box));
  });

  it("imports a Markdown file with two local images into an editable page showing both", async () => {
    await makeImage(dir, "one.png", 90, 60);
    await makeImage(dir, "two.jpg", 60, 90);
    const md = join(dir, "Trip notes.md");
    writeFileSync(md, "# Trip notes\n\nBefore.\n\n![first](one.png)\n\n![second](./two.jpg)\n\nAfter.\n");
    valueOf(await shell(app.driver, "automation.script_dialogs", { answers: [[md]] }));
    valueOf(await shell(app.driver, "automation.choose_menu_item", { path: ["File", "Import Markdown…"] }));
    await waitFor(
      () => app.driver.executeScript(`return document.querySelector(".page-editor h1[data-type=title]")?.textContent === "Trip notes"`),
      "the imported page",
    );
    const list = await waitForFigures(app.driver, 2, "both imported images");
    assert.deepEqual(list.map((f) => [f.alt, f.ext, f.readOnly]), [["first", "png", false], ["second", "jpg", false]]);
    assert.equal(await app.driver.executeScript(`return document.body.textContent.includes("[imageFigure]")`), false);
  });

  it("keeps each pasted image while collections with no grace run until its page is saved", async () => {
    await openPageRow(app.driver, B);
    // Collections one after another, a few milliseconds apart, for as long as the pastes go on.
    await inPage(
      app.driver,
      `window.__collections = { stop: false, runs: 0, removed: [] };
       (async () => {
         while (!window.__collections.stop) {
           const answer = await window.__VELMOR__.post({ kind: "invoke", command: "gc_assets", args: { graceDays: 0 } });
           if (answer.ok) { window.__collections.runs++; window.__collections.removed.push(...answer.value.removed); }
           await new Promise((r) => setTimeout(r, Math.random() * 20));
         }
       })();
       done(true);`,
    );
    const blobs = join(vault, ".app", "assets", "blobs");
    const pasted = [];
    for (let round = 0; round < 4; round++) {
      const png = await makeImage(dir, `pasted-${round}.png`, 30 + round, 20);
      await offerWithXclip(png, "image/png");
      const before = (await figures(app.driver)).length;
      await caretAtEnd(app.driver);
      await keys(app.driver, "v");
      const list = await waitForFigures(app.driver, before + 1, `pasted image ${round}`);
      const { assetId } = list[list.length - 1];
      pasted.push(assetId);
      await waitFor(() => storedFigures(B).some((f) => f.attrs.assetId === assetId), `the save naming image ${round}`);
      assert.ok(existsSync(join(blobs, `${assetId}.png`)), `image ${round} left the store`);
      await new Promise((r) => setTimeout(r, Math.random() * 100));
    }
    const collections = await app.driver.executeScript("window.__collections.stop = true; return window.__collections");
    assert.ok(collections.runs > 4, JSON.stringify(collections));
    assert.deepEqual(collections.removed.filter((id) => pasted.includes(id)), []);
    for (const id of pasted) assert.ok(existsSync(join(blobs, `${id}.png`)), id);
  });
});
