// The command channel as a hostile page would try it: frames inside our page posting on the raw
// message handler, and names that would be cut short on their way to native code; and the asset
// scheme asked for files outside the vault.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { inPage, invoke, launchVelmor, post, valueOf, waitFor } from "./harness.mjs";

// A 1×1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

describe("harden", () => {
  let app;
  let pagesDir;
  const pageFiles = () => readdirSync(pagesDir).filter((name) => name.endsWith(".json"));

  before(async () => {
    app = await launchVelmor();
    const vault = valueOf(await invoke(app.driver, "init_default_vault"));
    pagesDir = join(vault.vaultRoot, "velmor_pages");
  });
  after(async () => {
    await app?.quit();
  });

  // Posts create_page on the raw handler from inside the frame the driver is switched to.
  const rawPost = (driver) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
       if (!channel) return done({ reached: false });
       channel.postMessage({ kind: "invoke", command: "create_page", args: JSON.stringify({ title: "from a frame" }),
                             secret: "0".repeat(64) })
         .then((reply) => done({ reached: true, reply: JSON.parse(reply) }), (e) => done({ reached: true, failed: String(e) }));`,
    );

  for (const [name, attributes] of [
    ["an about:blank frame", { src: "about:blank" }],
    ["a sandboxed frame", { sandbox: "allow-scripts", srcdoc: "<p>sandboxed</p>" }],
  ]) {
    it(`refuses commands posted from ${name}`, async () => {
      const before = pageFiles();
      await inPage(
        app.driver,
        `const frame = document.createElement("iframe");
         frame.id = "hostile";
         for (const [k, v] of Object.entries(args[0])) frame.setAttribute(k, v);
         frame.onload = () => done(true);
         document.body.appendChild(frame);`,
        attributes,
      );
      const frame = await app.driver.findElement(By.id("hostile"));
      await app.driver.switchTo().frame(frame);
      let outcome;
      try {
        outcome = await rawPost(app.driver);
      } finally {
        await app.driver.switchTo().defaultContent();
        await inPage(app.driver, `document.getElementById("hostile").remove(); done(true);`);
      }
      if (outcome.reached) {
        assert.equal(outcome.reply?.ok, false, JSON.stringify(outcome));
        assert.match(outcome.reply.error, /own bridge/);
      }
      assert.deepEqual(pageFiles(), before);
    });
  }

  it("refuses the page's own scripts posting without the bridge", async () => {
    const before = pageFiles();
    const outcome = await rawPost(app.driver);
    assert.equal(outcome.reached, true);
    assert.equal(outcome.reply.ok, false);
    assert.deepEqual(pageFiles(), before);
    // The bridge itself still works after all this.
    const page = valueOf(await invoke(app.driver, "create_page", { title: "Through the bridge" }));
    assert.equal(pageFiles().length, before.length + 1);
    valueOf(await invoke(app.driver, "delete_page", { id: page.page.id }));
  });

  it("refuses names holding a lone surrogate instead of cutting them short", async () => {
    const page = valueOf(await invoke(app.driver, "create_page", { title: "Keep me" }));
    for (const message of [
      { kind: "invoke", command: "trash_page\ud800 anything", args: { id: page.page.id } },
      { kind: "invoke", command: "trash_page\udc00", args: { id: page.page.id } },
      { kind: "shell", op: "window.title\ud800", args: {} },
      { kind: "emit", event: "page-saved\udfff", payload: null },
    ]) {
      const reply = await post(app.driver, message);
      assert.equal(reply.ok, false, JSON.stringify(message));
      assert.equal(typeof reply.error, "string");
      assert.match(reply.error, /surrogate/);
    }
    // A lone surrogate inside an argument text is escaped by the bridge and refused by the reader.
    const inArgs = await invoke(app.driver, "trash_page", { id: page.page.id + "\ud800" });
    assert.equal(inArgs.ok, false);
    assert.ok(pageFiles().includes(`${page.page.id}.json`), "the page was not trashed");
    // A well-formed pair still passes.
    const titled = valueOf(await invoke(app.driver, "create_page", { title: "Smile \ud83d\ude00" }));
    assert.equal(titled.page.title, "Smile \ud83d\ude00");
  });

  it("serves images of the current vault only", async () => {
    // A query of its own for every load, so the page's image cache never answers for the host.
    let loads = 0;
    const loadImage = (path) =>
      inPage(
        app.driver,
        `const img = new Image();
         done(await new Promise((settle) => {
           img.onload = () => settle("loaded");
           img.onerror = () => settle("refused");
           img.src = "asset://localhost/" + encodeURIComponent(args[0]) + "?load=" + args[1];
         }));`,
        path,
        ++loads,
      );
    const refusedInLog = (path) => app.log().includes(`[asset] refused a path outside the asset scope: ${path}`);
    const vaults = ["first vault", "second vault"].map((name) => join(app.home, name));
    for (const vault of vaults) {
      mkdirSync(vault, { recursive: true });
      writeFileSync(join(vault, "photo.png"), PNG);
    }
    valueOf(await invoke(app.driver, "set_vault", { path: vaults[0] }));
    assert.equal(await loadImage(join(vaults[0], "photo.png")), "loaded");
    assert.equal(await loadImage(join(vaults[1], "photo.png")), "refused");

    valueOf(await invoke(app.driver, "set_vault", { path: vaults[1] }));
    assert.equal(await loadImage(join(vaults[1], "photo.png")), "loaded");
    for (const path of [join(vaults[0], "photo.png"), "/etc/passwd"]) {
      assert.equal(await loadImage(path), "refused");
      await waitFor(() => refusedInLog(path), `the refusal of ${path} in the log`);
    }
  });

  it("answers records with their keys in declared order", async () => {
    const reply = await inPage(
      app.driver,
      `const raw = await window.__VELMOR__.post({ kind: "invoke", command: "create_page", args: { title: "Order" } });
       done(Object.keys(raw.value.page).join(","));`,
    );
    assert.equal(reply, "schemaVersion,id,title,folderId,createdAt,updatedAt,content");
  });
});
