// Printing a page in the real program: the File menu's item, Control+P and the page row's menu
// each write the page's PDF (under --automation the host prints to a file a test names, without
// the dialog). The PDF holds the title and the text, shows the stored image, and prints dark
// text on white in the dark theme too; an editor window prints its own note. Keys come from
// xdotool; openbox is the window manager.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { markOnboarded, vaultPagesDir } from "./core-vault.mjs";
import { launchVelmor, pageFile, runProgram, shell, startWindowManager, valueOf, waitFor, xdotool } from "./harness.mjs";

const PAGE = "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const TALL_PAGE = "5c4d3e2f-1a0b-4c9d-8e7f-6a5b4c3d2e1f";
// The editor's highlight, #5db88a at 38 %, on white paper.
const HIGHLIGHT_ON_PAPER = [193, 228, 211];
const SHOTS = process.env.VELMOR_SCREENSHOTS;
// The image's colour, far from anything else on a printed page.
const RED = [214, 32, 40];

/** A home past onboarding with one page holding text and a stored image. */
async function homeWithPage() {
  const home = mkdtempSync(join(tmpdir(), "velmor-e2e-"));
  markOnboarded(home);
  const pages = vaultPagesDir(home);
  const blobs = join(pages, "..", ".app", "assets", "blobs");
  mkdirSync(blobs, { recursive: true });
  const black = join(home, "black.png");
  const png = join(home, "red.png");
  assert.equal((await runProgram("vips", ["black", black, "240", "160", "--bands", "3"])).code, 0);
  const coloured = await runProgram("vips", ["linear", black, png, "1 1 1", RED.join(" "), "--uchar"]);
  assert.equal(coloured.code, 0, coloured.stderr);
  const bytes = readFileSync(png);
  const assetId = createHash("sha256").update(bytes).digest("hex");
  writeFileSync(join(blobs, `${assetId}.png`), bytes);
  const page = pageFile(PAGE, "Harbour trip", [
    { type: "paragraph", content: [{ type: "text", text: "Boats leave the quay at seven." }] },
    {
      type: "imageFigure",
      attrs: { assetId, ext: "png", mime: "image/png", alt: "red", align: "center", widthPct: 60, naturalWidth: 240, naturalHeight: 160 },
      content: [{ type: "figcaption", content: [{ type: "text", text: "The red boat" }] }],
    },
    { type: "taskList", content: [{ type: "taskItem", attrs: { checked: true }, content: [{ type: "paragraph", content: [{ type: "text", text: "Buy tickets" }] }] }] },
  ]);
  writeFileSync(join(pages, `${PAGE}.json`), JSON.stringify(page, null, 2));
  // A page whose image is taller than a sheet of paper and starts low on the first one.
  const tall = join(home, "tall.png");
  assert.equal((await runProgram("vips", ["black", black, "240", "1400", "--bands", "3"])).code, 0);
  assert.equal((await runProgram("vips", ["linear", black, tall, "1 1 1", RED.join(" "), "--uchar"])).code, 0);
  const tallBytes = readFileSync(tall);
  const tallId = createHash("sha256").update(tallBytes).digest("hex");
  writeFileSync(join(blobs, `${tallId}.png`), tallBytes);
  const paragraph = (text, marks) => ({ type: "paragraph", content: [{ type: "text", text, ...(marks ? { marks } : {}) }] });
  const tallPage = pageFile(TALL_PAGE, "Lighthouse", [
    paragraph("Marked words", [{ type: "highlight" }]),
    ...Array.from({ length: 12 }, (_, i) => paragraph(`Line ${i + 1} of the walk along the cliff.`)),
    {
      type: "imageFigure",
      attrs: { assetId: tallId, ext: "png", mime: "image/png", alt: "tower", align: "center", widthPct: 60, naturalWidth: 240, naturalHeight: 1400 },
      content: [{ type: "figcaption", content: [{ type: "text", text: "The tower" }] }],
    },
  ]);
  writeFileSync(join(pages, `${TALL_PAGE}.json`), JSON.stringify(tallPage, null, 2));
  return home;
}

/** Every page of the PDF at 50 dpi: how many pixels are the image's colour, and how many the highlight's on paper. */
async function readPdfPages(path, dir, name) {
  const raster = await runProgram("pdftoppm", ["-r", "50", path, join(dir, name)]);
  assert.equal(raster.code, 0, raster.stderr);
  if (SHOTS) await runProgram("pdftoppm", ["-png", "-r", "50", path, join(SHOTS, name)]);
  const files = readdirSync(dir).filter((f) => f.startsWith(`${name}-`) && f.endsWith(".ppm")).sort();
  return files.map((file) => {
    const { rgb } = readPpm(readFileSync(join(dir, file)));
    let red = 0;
    let highlight = 0;
    for (let i = 0; i + 2 < rgb.length; i += 3) {
      const pixel = [rgb[i], rgb[i + 1], rgb[i + 2]];
      if (pixel.every((v, k) => Math.abs(v - RED[k]) < 24)) red++;
      if (pixel.every((v, k) => Math.abs(v - HIGHLIGHT_ON_PAPER[k]) < 10)) highlight++;
    }
    return { red, highlight };
  });
}

/** Reads a binary PPM (P6) as width, height and RGB bytes. */
function readPpm(bytes) {
  const header = [];
  let at = 0;
  while (header.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[at]))) at++;
    let word = "";
    while (!/\s/.test(String.fromCharCode(bytes[at]))) word += String.fromCharCode(bytes[at++]);
    header.push(word);
  }
  assert.equal(header[0], "P6");
  return { width: Number(header[1]), height: Number(header[2]), rgb: bytes.subarray(at + 1) };
}

/** The first page of the PDF at 50 dpi: its text, how many pixels are the image's colour, and its corner's colour. */
async function readPdf(path, dir, name) {
  const text = await runProgram("pdftotext", ["-layout", path, "-"]);
  assert.equal(text.code, 0, text.stderr);
  const base = join(dir, name);
  const raster = await runProgram("pdftoppm", ["-r", "50", "-f", "1", "-l", "1", "-singlefile", path, base]);
  assert.equal(raster.code, 0, raster.stderr);
  if (SHOTS) await runProgram("pdftoppm", ["-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile", path, join(SHOTS, name)]);
  const { width, rgb } = readPpm(readFileSync(`${base}.ppm`));
  let red = 0;
  let darkOrWhite = { dark: 0, white: 0 };
  for (let i = 0; i + 2 < rgb.length; i += 3) {
    const [r, g, b] = [rgb[i], rgb[i + 1], rgb[i + 2]];
    if (Math.abs(r - RED[0]) < 24 && Math.abs(g - RED[1]) < 24 && Math.abs(b - RED[2]) < 24) red++;
    if (r > 250 && g > 250 && b > 250) darkOrWhite.white++;
    if (r < 80 && g < 80 && b < 80) darkOrWhite.dark++;
  }
  const pixels = rgb.length / 3;
  return { text: text.stdout, red, whiteShare: darkOrWhite.white / pixels, dark: darkOrWhite.dark, corner: [...rgb.subarray(0, 3)], width };
}

describe("print and PDF", () => {
  let wm;
  let app;
  let home;
  let out;
  before(async () => {
    out = mkdtempSync(join(tmpdir(), "velmor-print-"));
    wm = await startWindowManager();
    home = await homeWithPage();
    app = await launchVelmor({ home });
    // The page's editor may show it read-only (a figure in an editor that lacks them): either way
    // it is the open page, which is all that printing needs.
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('[data-page-drag-id="${PAGE}"] .page-row-main'))`), "the row");
    await app.driver.executeScript(`document.querySelector('[data-page-drag-id="${PAGE}"] .page-row-main').click()`);
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${PAGE}"] .tiptap-content'))`), "the page");
  });
  after(async () => {
    await app?.quit();
    await wm?.stop();
    rmSync(home, { recursive: true, force: true });
    rmSync(out, { recursive: true, force: true });
  });

  /** Has the next print written to `name`.pdf, runs `trigger`, and reads the PDF once it is done. */
  async function printed(name, trigger, window = "main") {
    const path = join(out, `${name}.pdf`);
    valueOf(await shell(app.driver, "automation.print_to_pdf", { path }));
    await trigger();
    const [job] = await waitFor(async () => {
      const jobs = valueOf(await shell(app.driver, "automation.prints"));
      return jobs.length > 0 ? jobs : false;
    }, `the print to ${name}.pdf`, { timeout: 30000 });
    assert.deepEqual(job, { window, path, ok: true, error: "" });
    // Afterwards the window is as it was: no print elements, its own title.
    await waitFor(
      () => app.driver.executeScript(`return !document.getElementById("velmor-print-container") && !document.querySelector("style[data-velmor-print]")`),
      "the print elements to go",
    );
    assert.notEqual(await app.driver.executeScript("return document.title"), "Harbour trip");
    return readPdf(path, out, name);
  }

  function assertPrintedPage(pdf) {
    for (const words of ["Harbour trip", "Boats leave the quay at seven.", "The red boat", "Buy tickets"]) {
      assert.ok(pdf.text.includes(words), `"${words}" in the PDF's text:\n${pdf.text}`);
    }
    // The image at 60 percent of the column, about 2.3 × 1.5 inches at 50 dpi.
    assert.ok(pdf.red > 3000, `the image's pixels on the first page (${pdf.red})`);
    assert.deepEqual(pdf.corner, [255, 255, 255], "paper white");
    assert.ok(pdf.whiteShare > 0.8, `mostly white (${pdf.whiteShare})`);
    assert.ok(pdf.dark > 200, `dark text (${pdf.dark} dark pixels)`);
  }

  it("File ▸ Print / Save as PDF… writes the open page's PDF", async () => {
    const pdf = await printed("menu", () => shell(app.driver, "automation.choose_menu_item", { path: ["File", "Print / Save as PDF…"] }));
    assertPrintedPage(pdf);
  });

  it("Control+P prints it in the dark theme as on paper", async () => {
    valueOf(await shell(app.driver, "automation.choose_menu_item", { path: ["View", "Appearance", "Dark"] }));
    await waitFor(() => app.driver.executeScript(`return document.documentElement.dataset.theme === "dark"`), "the dark theme");
    const { windows } = valueOf(await shell(app.driver, "automation.windows"));
    const main = windows.find((w) => w.label === "main");
    await xdotool("windowactivate", "--sync", String(main.xid));
    await waitFor(async () => valueOf(await shell(app.driver, "automation.windows")).windows.find((w) => w.label === "main").active, "the window's focus");
    const pdf = await printed("dark-keys", () => xdotool("key", "ctrl+p"));
    assertPrintedPage(pdf);
  });

  it("the page row's menu prints that page", async () => {
    const d = app.driver;
    const pdf = await printed("row-menu", async () => {
      const row = await d.findElement(By.css(`[data-page-drag-id="${PAGE}"] .page-row`));
      await d.actions({ async: true }).move({ origin: row }).perform();
      await (await d.findElement(By.css(`[data-page-drag-id="${PAGE}"] .kebab-btn`))).click();
      const item = await waitFor(async () => (await d.findElements(By.xpath(`//*[@role="menuitem"][contains(., "Print / Save as PDF")]`)))[0], "the print item");
      await item.click();
    });
    assertPrintedPage(pdf);
  });

  it("prints a figure taller than a page whole on one page, and highlights in the colour the page shows", async () => {
    const d = app.driver;
    await d.executeScript(`document.querySelector('[data-page-drag-id="${TALL_PAGE}"] .page-row-main').click()`);
    await waitFor(() => d.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${TALL_PAGE}"] .tiptap-content'))`), "the tall page");
    const shown = await d.executeScript(`return getComputedStyle(document.querySelector('.page-editor[data-page="${TALL_PAGE}"] mark')).backgroundColor`);
    assert.equal(shown, "rgba(93, 184, 138, 0.38)");
    const path = join(out, "tall.pdf");
    valueOf(await shell(d, "automation.print_to_pdf", { path }));
    valueOf(await shell(d, "automation.choose_menu_item", { path: ["File", "Print / Save as PDF…"] }));
    await waitFor(async () => valueOf(await shell(d, "automation.prints")).length > 0, "the print to tall.pdf", { timeout: 30000 });
    const pages = await readPdfPages(path, out, "tall");
    const withImage = pages.filter((page) => page.red > 0);
    assert.equal(withImage.length, 1, `the image on one page: ${JSON.stringify(pages)}`);
    // Drawn whole: 240 x 1400 scaled into the page, some 76 x 443 px at 50 dpi.
    assert.ok(withImage[0].red > 25000, JSON.stringify(pages));
    assert.ok(pages[0].highlight > 100, `the highlight's colour on paper: ${JSON.stringify(pages)}`);
  });

  it("an editor window's File menu prints its own note in its own window", async () => {
    const d = app.driver;
    const label = `editor-${PAGE}`;
    valueOf(await shell(d, "webview.create_window", { label, url: `index.html?mode=editor&pageId=${PAGE}`, options: { width: 720, height: 600 } }));
    const handle = await waitFor(async () => {
      for (const h of await d.getAllWindowHandles()) {
        await d.switchTo().window(h);
        if ((await d.executeScript("return window.__VELMOR__ && window.__VELMOR__.label")) === label) return h;
      }
      return false;
    }, "the editor window in the driver");
    await d.switchTo().window(handle);
    await waitFor(() => d.executeScript(`return Boolean(document.querySelector(".tiptap-content"))`), "the editor window's page");
    const path = join(out, "editor-window.pdf");
    valueOf(await shell(d, "automation.print_to_pdf", { path }));
    valueOf(await shell(d, "automation.choose_menu_item", { path: ["File", "Print / Save as PDF…"] }));
    const [job] = await waitFor(async () => {
      const jobs = valueOf(await shell(d, "automation.prints"));
      return jobs.length > 0 ? jobs : false;
    }, "the editor window's print", { timeout: 30000 });
    assert.deepEqual(job, { window: label, path, ok: true, error: "" });
    const pdf = await readPdf(path, out, "editor-window");
    assert.ok(pdf.text.includes("Harbour trip") && pdf.text.includes("Boats leave the quay at seven."), pdf.text);
    assert.ok(pdf.red > 3000, `the image's pixels (${pdf.red})`);
  });
});
