import { after, before, it } from "node:test";
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { markOnboarded, vaultPagesDir } from "./core-vault.mjs";
import { launchVelmor, openPageRow, pageFile, shell, takeScreenshot, valueOf, waitFor } from "./harness.mjs";
import { makeLargeImage, stopXclipOwners } from "./image_helpers.mjs";
const A = "7c2e9d10-1a2b-4c3d-8e4f-000000000001";
const B = "7c2e9d10-1a2b-4c3d-8e4f-000000000002";
const SHOTS = "/work/wt/shots/leaving";
const EDITOR = `document.querySelector(".tiptap-content").editor`;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const para = (text) => ({ type: "paragraph", content: [{ type: "text", text }] });
let app, big, owner;
before(async () => {
  const home = mkdtempSync(join(tmpdir(), "velmor-e2e-"));
  markOnboarded(home);
  const dir = vaultPagesDir(home);
  writeFileSync(join(dir, `${A}.json`), JSON.stringify(pageFile(A, "Pasting", [para("First line.")])));
  writeFileSync(join(dir, `${B}.json`), JSON.stringify(pageFile(B, "Other", [para("Elsewhere.")])));
  big = await makeLargeImage(mkdtempSync(join(tmpdir(), "img-")), "big.png", 4000, 3000);
  app = await launchVelmor({ home });
  await waitFor(() => app.driver.executeScript("return document.querySelectorAll('[data-page-drag-id]').length === 2"), "list");
});
after(async () => { owner?.kill(); await app?.quit(); });
async function slowOwner(delay) {
  owner?.kill();
  await stopXclipOwners();
  owner = spawn("/tmp/leaving-slowclip/slowclip", [big, String(delay)], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((r) => owner.stdout.once("data", r));
}
const shot = async (name) => writeFileSync(join(SHOTS, `${name}.png`), await takeScreenshot(app.driver), "base64");
const theme = (t) => app.driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, t);
const size = async (w) => valueOf(await shell(app.driver, "window.set_size", { label: "main", width: w, height: 760 }));
async function pasteAndLeave(delay) {
  await slowOwner(delay);
  await openPageRow(app.driver, A);
  await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${A}"] .tiptap-content')?.editor)`), "A");
  await app.driver.executeScript(`${EDITOR}.commands.focus("end")`);
  await app.driver.actions().sendKeys(Key.ENTER).keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).perform();
  await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${A}"] .image-figure-placeholder-label'))`), "placeholder", { timeout: 20000, interval: 20 });
  const row = await app.driver.findElement(By.css(`[data-page-drag-id="${B}"] .page-row-main`));
  await app.driver.actions().move({ origin: row }).press().release().perform();
  await pause(150);
}
it("shots", { timeout: 200000 }, async () => {
  for (const t of ["light", "dark"]) {
    for (const w of [810, 1280]) {
      await size(w);
      await theme(t);
      await pasteAndLeave(3);
      await shot(`waiting-${t}-${w}`);
      await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${B}"]'))`), "B", { timeout: 20000 });
      await pause(300);
      await openPageRow(app.driver, A);
      await waitFor(() => app.driver.executeScript(`return document.querySelectorAll(".image-figure img.image-figure-img").length > 0 && !document.querySelector(".image-figure-placeholder")`), "drawn", { timeout: 60000 });
      await pause(300);
      await shot(`after-${t}-${w}`);
    }
  }
  // Given up: the store outlasts the wait.
  for (const t of ["light", "dark"]) {
    await theme(t);
    await pasteAndLeave(6);
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${B}"]'))`), "B", { timeout: 20000 });
    await pause(200);
    await shot(`given-up-${t}-1280`);
    console.log("TEXT", await app.driver.executeScript(`return document.querySelector(".save-indicator")?.textContent ?? document.body.innerText.slice(0, 200)`));
    await pause(9000);
  }
});
