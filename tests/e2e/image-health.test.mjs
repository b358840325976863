// Image upkeep in the real program: the Image health dialog lists a page's broken image and a
// stored image that does not decode, "Clean missing nodes" removes the broken one (the page still
// opens, and a version keeps the old figure) and leaves the damaged one listed,
// and the collection of unused images, which no control offers and which is called through the
// bridge here, moves only the image nothing names. With VELMOR_SCREENSHOT_DIR set, the dialog's
// states land there in both themes at a narrow and a wide window.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { inPage, invoke, launchVelmor, openPageRow, pageFile, takeScreenshot, valueOf, waitFor } from "./harness.mjs";

const SHOTS = process.env.VELMOR_SCREENSHOT_DIR;
const WIDTHS = [810, 1280];
const BROKEN = "5a7e0c3d-0000-4000-8000-00000000000b";
const HEALTHY = "5a7e0c3d-0000-4000-8000-00000000000c";
const DAMAGED_PAGE = "5a7e0c3d-0000-4000-8000-00000000000d";
const asset = (digit) => digit.repeat(64);
const MISSING = asset("b");
const KEPT = asset("c");
const UNUSED = asset("d");
const YOUNG = asset("e");
const DAMAGED = asset("f");
// A whole 8 x 8 PNG, and its header alone (what a cut-off copy leaves: it reads, it never shows).
const PICTURE = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAACXBIWXMAAAPoAAAD6AG1e1JrAAAAu0lEQVQImR2OwQpFQBSGzxN5BrOw8xA0jZ2wkZlblGQxkoVioe5CZKWUjSI27O28zj3Xvzx9//8dkFKu66ppWlEUVVXFcSyESNMULMsqy5Ix9nkTBIFt24QQQDBJkmmaTNNcluV5Hrze9w1hGKqq6rouLmD1OI6maRRFga7rULDve57nwzBwzvu+x0HIssz3/fM8dV33PC+KIvS1bQv4wLZt4zgiO8/z9w1CfzlqKKWGYTiOg4Lruuq6/gGmYmSNfNU74gAAAABJRU5ErkJggg==",
  "base64",
);
const HEADER_ONLY = PICTURE.subarray(0, 33);
const paragraph = (text) => ({ type: "paragraph", content: [{ type: "text", text }] });
const figure = (assetId, ext) => ({ type: "imageFigure", attrs: { assetId, ext, caption: "" } });

describe("image health", () => {
  let app;
  let d;
  let vault;

  before(async () => {
    app = await launchVelmor();
    d = app.driver;
    await d.manage().window().setRect({ width: WIDTHS[1], height: 760 });
    vault = valueOf(await invoke(d, "init_default_vault")).vaultRoot;
    valueOf(await invoke(d, "complete_onboarding"));
    const pages = join(vault, "velmor_pages");
    writeFileSync(join(pages, `${BROKEN}.json`), JSON.stringify(pageFile(BROKEN, "Trip notes", [paragraph("Before the picture"), figure(MISSING, "png"), paragraph("After the picture")]), null, 2));
    writeFileSync(join(pages, `${HEALTHY}.json`), JSON.stringify(pageFile(HEALTHY, "Healthy", [figure(KEPT, "png")]), null, 2));
    writeFileSync(join(pages, `${DAMAGED_PAGE}.json`), JSON.stringify(pageFile(DAMAGED_PAGE, "Holiday photos", [figure(DAMAGED, "png")]), null, 2));
    const blobs = join(vault, ".app", "assets", "blobs");
    mkdirSync(blobs, { recursive: true });
    const monthAgo = new Date(Date.now() - 30 * 86400e3);
    for (const id of [KEPT, UNUSED, YOUNG]) writeFileSync(join(blobs, `${id}.png`), PICTURE);
    writeFileSync(join(blobs, `${DAMAGED}.png`), HEADER_ONLY);
    for (const id of [KEPT, UNUSED]) utimesSync(join(blobs, `${id}.png`), monthAgo, monthAgo);
    await d.navigate().refresh();
    await waitFor(async () => (await d.findElements(By.css(`[data-page-drag-id="${BROKEN}"]`))).length > 0, "the page rows");
  });
  after(async () => {
    await app?.quit();
  });

  const dialogText = () => inPage(d, "done(document.querySelector('.modal--image-health')?.innerText ?? null)");
  const button = (label) => d.findElement(By.xpath(`//div[contains(@class,'modal--image-health')]//button[normalize-space(.)='${label}']`));

  async function shots(name) {
    if (!SHOTS) return;
    for (const width of WIDTHS) {
      await d.manage().window().setRect({ width, height: 760 });
      for (const theme of ["light", "dark"]) {
        await d.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
        await new Promise((r) => setTimeout(r, 200));
        writeFileSync(join(SHOTS, `image-health-${name}-${width}-${theme}.png`), await takeScreenshot(d), "base64");
      }
    }
    await d.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
    await d.manage().window().setRect({ width: WIDTHS[1], height: 760 });
  }

  it("lists the broken image from the sidebar menu's Image health…", async () => {
    const list = await d.findElement(By.css(".page-list"));
    const rect = await list.getRect();
    await d.actions({ async: true }).move({ x: Math.round(rect.x + 60), y: Math.round(rect.y + rect.height - 10) }).contextClick().perform();
    const item = await waitFor(async () => (await d.findElements(By.xpath(`//button[@role='menuitem'][.//span[normalize-space(.)='Image health…']]`)))[0], "the menu item");
    await new Promise((r) => setTimeout(r, 250));
    await item.click();
    const text = await waitFor(async () => {
      const t = await dialogText();
      return t && t.includes("Trip notes") ? t : null;
    }, "the issue row");
    assert.match(text, new RegExp(`Missing image file · ${MISSING}\\.png`));
    assert.match(text, new RegExp(`Holiday photos\\s+Damaged image file · ${DAMAGED}\\.png`));
    assert.doesNotMatch(text, /Healthy/);
    assert.doesNotMatch(text, /No image issues found\./);
    await shots("issues");
  });

  it("Clean missing nodes removes the figure, keeps a version and the page still opens", async () => {
    await (await button("Clean missing nodes")).click();
    const text = await waitFor(async () => {
      const t = await dialogText();
      return t && t.includes("Removed 1 broken image nodes across 1 note.") ? t : null;
    }, "the cleanup's message");
    // The damaged image is no missing one: its figure stays, and so does its finding.
    assert.doesNotMatch(text, /Trip notes/);
    assert.match(text, new RegExp(`Damaged image file · ${DAMAGED}\\.png`));
    await shots("cleaned");
    const stored = JSON.parse(readFileSync(join(vault, "velmor_pages", `${BROKEN}.json`), "utf8"));
    assert.doesNotMatch(JSON.stringify(stored.content), /imageFigure/);
    assert.match(JSON.stringify(stored.content), /After the picture/);
    const versions = join(app.dataDir, "versions", BROKEN);
    const held = readdirSync(versions).map((name) => readFileSync(join(versions, name), "utf8"));
    assert.ok(held.some((bytes) => bytes.includes(MISSING)), "a version holds the old figure");

    await (await button("Close")).click();
    await openPageRow(d, BROKEN);
    const opened = await d.executeScript(`
      const editor = document.querySelector('.page-editor[data-page="${BROKEN}"] .tiptap-content').editor;
      return { text: editor.getText(), editable: editor.isEditable, readOnlyBanner: document.body.innerText.includes("read-only") };`);
    assert.match(opened.text, /After the picture/);
    // The page has no figure left, so it is editable whether or not the editor knows figures.
    assert.equal(opened.editable, true, JSON.stringify(opened));
  });

  it("the collection moves only the old image that nothing names", async () => {
    const blobs = join(vault, ".app", "assets", "blobs");
    const orphans = join(vault, ".app", "assets", "orphans");
    const dry = valueOf(await invoke(d, "gc_assets", { dryRun: true }));
    // The missing image's page version names it, but it has no blob; the young blob stays too.
    assert.deepEqual(dry, { orphaned: [UNUSED], removed: [], dryRun: true, stoppedBy: null });
    assert.deepEqual(existsSync(orphans) ? readdirSync(orphans) : [], []);
    const real = valueOf(await invoke(d, "gc_assets", {}));
    assert.deepEqual(real, { orphaned: [UNUSED], removed: [UNUSED], dryRun: false, stoppedBy: null });
    assert.deepEqual(readdirSync(orphans), [`${UNUSED}.png`]);
    assert.deepEqual(readdirSync(blobs).sort(), [`${KEPT}.png`, `${YOUNG}.png`, `${DAMAGED}.png`]);
  });
});
