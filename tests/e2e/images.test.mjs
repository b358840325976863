// Images in the real program: pasting an image another program put on the clipboard, copying an
// image so that other programs can read it, and showing stored images and previews through the
// asset scheme.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { choose, inPage, invoke, launchVelmor, runProgram, valueOf, waitFor, takeScreenshot } from "./harness.mjs";
import { offerWithXclip } from "./image_helpers.mjs";

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

/** An image made by the vips tool: `vips black` of the size, saved under the name's format. */
async function makeImage(dir, name, width, height, bands = 3) {
  const path = join(dir, name);
  const made = await runProgram("vips", ["black", path, String(width), String(height), "--bands", String(bands)]);
  assert.equal(made.code, 0, made.stderr);
  return path;
}

async function readWithXclip(type) {
  return new Promise((resolve, reject) => {
    const child = spawn("xclip", ["-selection", "clipboard", "-t", type, "-o"], { stdio: ["ignore", "pipe", "pipe"] });
    const chunks = [];
    child.stdout.on("data", (d) => chunks.push(d));
    const timer = setTimeout(() => child.kill("SIGKILL"), 10000);
    child.on("error", reject);
    child.on("exit", (code) => {
      clearTimeout(timer);
      code === 0 ? resolve(Buffer.concat(chunks)) : reject(new Error(`xclip -o -t ${type} exited with ${code}`));
    });
  });
}

/** Collects the native events of the given names in the page, from now on. */
function collectEvents(driver, names) {
  return inPage(
    driver,
    `window.__imageEvents = [];
     window.__VELMOR__.subscribe((event, payload) => {
       if (args[0].includes(event)) window.__imageEvents.push({ event, payload });
     });
     done(true);`,
    names,
  );
}

const eventsSoFar = (driver) => driver.executeScript("return window.__imageEvents || []");

/** Loads the file through the asset scheme in the page; answers its natural size or "refused". */
function showInPage(driver, path) {
  return inPage(
    driver,
    `const img = new Image();
     img.className = "e2e-image";
     img.style.cssText = "position: fixed; z-index: 1000; max-width: 320px; outline: 2px solid #c33; " +
       "top: 16px; left: " + (16 + 340 * document.querySelectorAll(".e2e-image").length) + "px";
     document.body.appendChild(img);
     done(await new Promise((settle) => {
       img.onload = () => settle({ width: img.naturalWidth, height: img.naturalHeight });
       img.onerror = () => settle("refused");
       img.src = "asset://localhost/" + encodeURIComponent(args[0]);
     }));`,
    path,
  );
}

describe("images", () => {
  let app;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "velmor-images-"));
    app = await launchVelmor();
    valueOf(await invoke(app.driver, "init_default_vault"));
    await collectEvents(app.driver, [
      "velmor:clipboard-import-complete",
      "velmor:clipboard-import-failed",
      "velmor:preview-generated",
      "velmor:preview-failed",
    ]);
  });
  after(async () => {
    await app?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it("imports a PNG another program put on the clipboard", async () => {
    const png = await makeImage(dir, "pasted.png", 40, 30, 4);
    await offerWithXclip(png, "image/png");
    const reply = await invoke(app.driver, "import_image_from_clipboard");
    assert.deepEqual(reply, { ok: true, value: "" });
    const done = await waitFor(async () => {
      const events = await eventsSoFar(app.driver);
      return events.find((e) => e.event.startsWith("velmor:clipboard-import"));
    }, "the clipboard import event");
    assert.equal(done.event, "velmor:clipboard-import-complete");
    assert.equal(done.payload.velmorPayload, null);
    const asset = done.payload.asset;
    assert.equal(asset.assetId, sha256(readFileSync(png)));
    assert.equal(asset.sourceName, "clipboard.png");
    assert.deepEqual([asset.ext, asset.width, asset.height], ["png", 40, 30]);
    assert.deepEqual(readFileSync(asset.path), readFileSync(png));
  });

  it("pastes the first image file a file manager copied", async () => {
    const jpeg = await makeImage(dir, "Copied Photo.jpg", 12, 8);
    const list = join(dir, "list.txt");
    writeFileSync(list, `# copied files\r\nfile://${encodeURI(jpeg)}\r\n`);
    await offerWithXclip(list, "text/uri-list");
    const before = (await eventsSoFar(app.driver)).length;
    assert.deepEqual(await invoke(app.driver, "import_image_from_clipboard"), { ok: true, value: "" });
    const done = await waitFor(async () => (await eventsSoFar(app.driver))[before], "the clipboard import event");
    assert.equal(done.event, "velmor:clipboard-import-complete");
    assert.equal(done.payload.asset.ext, "jpg");
    assert.equal(done.payload.asset.sourceName, "Copied Photo.jpg");
  });

  it("answers null and sends nothing when the clipboard holds text only", async () => {
    const text = join(dir, "words.txt");
    writeFileSync(text, "just words");
    await offerWithXclip(text, "UTF8_STRING");
    const before = (await eventsSoFar(app.driver)).length;
    assert.deepEqual(await invoke(app.driver, "import_image_from_clipboard"), { ok: true, value: null });
    assert.deepEqual(await invoke(app.driver, "read_clipboard_text"), { ok: true, value: "just words" });
    await new Promise((r) => setTimeout(r, 300));
    assert.equal((await eventsSoFar(app.driver)).length, before);
  });

  it("copies an image as PNG with the figure payload beside it", async () => {
    const jpeg = await makeImage(dir, "to-copy.jpg", 64, 48);
    await choose(app.driver, [jpeg], { multiple: true });
    const [asset] = valueOf(await invoke(app.driver, "import_image_paths", { paths: [jpeg] }));
    const path = valueOf(await invoke(app.driver, "asset_path", { assetId: asset.assetId, ext: asset.ext }));
    const payload = JSON.stringify({ assetId: asset.assetId, ext: asset.ext });
    assert.deepEqual(await invoke(app.driver, "copy_image_to_clipboard", { path, velmorPayload: payload }), {
      ok: true,
      value: null,
    });
    const types = (await readWithXclip("TARGETS")).toString("utf8").split("\n");
    assert.ok(types.includes("image/png"), types.join(","));
    assert.ok(types.includes("com.velmor.image-figure-json"), types.join(","));
    const png = await readWithXclip("image/png");
    assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
    assert.equal(png.readUInt32BE(16), 64);
    assert.equal(png.readUInt32BE(20), 48);
    assert.equal((await readWithXclip("com.velmor.image-figure-json")).toString("utf8"), payload);

    // Pasting it back finds the PNG and hands back the payload.
    const before = (await eventsSoFar(app.driver)).length;
    assert.deepEqual(await invoke(app.driver, "import_image_from_clipboard"), { ok: true, value: payload });
    const done = await waitFor(async () => (await eventsSoFar(app.driver))[before], "the clipboard import event");
    assert.equal(done.payload.velmorPayload, payload);
    assert.equal(done.payload.asset.sourceName, "clipboard.png");
  });

  it("shows a stored image and, for a large one, its preview once generated", async () => {
    const small = await makeImage(dir, "small.webp", 120, 90);
    const large = await makeImage(dir, "large.jpg", 4000, 3000);
    await choose(app.driver, [small, large], { multiple: true });
    const [a, b] = valueOf(await invoke(app.driver, "import_image_paths", { paths: [small, large] }));
    // Right after the import the preview is still being made, or already there.
    const early = await invoke(app.driver, "asset_path", { assetId: b.assetId, ext: b.ext, preferPreview: true });
    assert.ok(early.ok ? /derived\/editor/.test(early.value) : early.error.code === "PreviewPending", JSON.stringify(early));
    const smallPath = valueOf(await invoke(app.driver, "asset_path", { assetId: a.assetId, ext: a.ext, preferPreview: true }));
    assert.deepEqual(await showInPage(app.driver, smallPath), { width: 120, height: 90 });

    const ready = await waitFor(async () => {
      const events = await eventsSoFar(app.driver);
      return events.find((e) => e.event.startsWith("velmor:preview") && e.payload === b.assetId);
    }, "the preview event");
    assert.equal(ready.event, "velmor:preview-generated");
    const previewPath = valueOf(await invoke(app.driver, "asset_path", { assetId: b.assetId, ext: "JPG", preferPreview: true }));
    assert.match(previewPath, /derived\/editor\/[0-9a-f]{64}\.jpg$/);
    assert.deepEqual(await showInPage(app.driver, previewPath), { width: 800, height: 600 });
    const original = valueOf(await invoke(app.driver, "asset_path", { assetId: b.assetId, ext: "jpg" }));
    assert.match(original, /blobs\/[0-9a-f]{64}\.jpg$/);

    for (const theme of ["light", "dark"]) {
      await app.driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
      writeFileSync(join(tmpdir(), `velmor-images-${theme}.png`), await takeScreenshot(app.driver), "base64");
    }
  });
});
