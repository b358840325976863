// The command channel as a hostile page would try it: frames inside our page posting on the raw
// message handler, and names that would be cut short on their way to native code; and the asset
// scheme asked for files outside the vault.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { choose, inPage, invoke, launchVelmor, pageFile, post, shell, valueOf, waitFor } from "./harness.mjs";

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

  // Posts create_page on the raw handler from inside the frame the driver is switched to; the
  // host answers [ok, the answer's JSON text].
  const rawPost = (driver) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
       if (!channel) return done({ reached: false });
       channel.postMessage({ kind: "invoke", command: "create_page", args: JSON.stringify({ title: "from a frame" }),
                             secret: "0".repeat(64) })
         .then((reply) => done({ reached: true, reply: { ok: reply[0], error: JSON.parse(reply[1]) } }),
               (e) => done({ reached: true, failed: String(e) }));`,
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
    await choose(app.driver, vaults[0], { directory: true });
    valueOf(await invoke(app.driver, "set_vault", { path: vaults[0] }));
    assert.equal(await loadImage(join(vaults[0], "photo.png")), "loaded");
    assert.equal(await loadImage(join(vaults[1], "photo.png")), "refused");

    await choose(app.driver, vaults[1], { directory: true });
    valueOf(await invoke(app.driver, "set_vault", { path: vaults[1] }));
    assert.equal(await loadImage(join(vaults[1], "photo.png")), "loaded");
    for (const path of [join(vaults[0], "photo.png"), "/etc/passwd"]) {
      assert.equal(await loadImage(path), "refused");
      await waitFor(() => refusedInLog(path), `the refusal of ${path} in the log`);
    }
  });

  it("acts on no path the user did not choose", async () => {
    const dir = join(app.home, "unchosen");
    mkdirSync(join(dir, "velmor_pages"), { recursive: true });
    for (const name of ["notes.md", "deck.pptx", "photo.png"]) writeFileSync(join(dir, name), name === "photo.png" ? PNG : "x");
    const page = valueOf(await invoke(app.driver, "create_page", { title: "Not to be overwritten" }));
    const { vaultRoot } = valueOf(await invoke(app.driver, "get_vault"));
    const pageFile = join(vaultRoot, "velmor_pages", `${page.page.id}.json`);
    const pageBytes = readFileSync(pageFile, "utf8");
    const calls = [
      ["read_import_text_file", { path: "/etc/passwd" }, "InvalidPath", /Import file was not chosen/],
      ["read_import_text_file", { path: join(dir, "notes.md") }, "InvalidPath", /Import file was not chosen/],
      ["import_pptx", { path: join(dir, "deck.pptx") }, "ImportError", /PPTX file was not chosen/],
      ["import_image_paths", { paths: [join(dir, "photo.png")] }, "InvalidPath", /Image file was not chosen/],
      ["copy_image_to_clipboard", { path: join(dir, "photo.png") }, "InvalidPath", /outside the image store/],
      ["export_single_file", { req: { filePath: pageFile, content: "gone" } }, "InvalidPath", /Export file path was not chosen/],
      ["export_single_file", { req: { filePath: "/etc/velmor.md", content: "x" } }, "InvalidPath", /Export file path was not chosen/],
      ["export_markdown_bundle", { req: { targetDir: dir, files: [{ relativePath: "a.md", content: "x" }] } }, "InvalidPath", /Export folder was not chosen/],
      ["export_markdown_assets", { req: { targetDir: dir, assets: [] } }, "InvalidPath", /Export folder was not chosen/],
      ["migrate_vault", { path: dir }, "InvalidVault", /not chosen/],
      ["set_vault", { path: "/etc" }, "InvalidVault", /not chosen/],
      ["set_vault", { path: "relative/vault" }, "InvalidVault", /must be absolute/],
    ];
    for (const [command, args, code, message] of calls) {
      const reply = await invoke(app.driver, command, args);
      assert.equal(reply.ok, false, `${command} ${JSON.stringify(args)}`);
      assert.equal(reply.error?.code, code, `${command}: ${JSON.stringify(reply.error)}`);
      assert.match(reply.error.message, message, command);
    }
    assert.equal(readFileSync(pageFile, "utf8"), pageBytes);
    assert.deepEqual(readdirSync(dir).sort(), ["deck.pptx", "notes.md", "photo.png", "velmor_pages"]);

    // Chosen, the same file is read; a save dialog's answer inside the vault is still refused.
    await choose(app.driver, [join(dir, "notes.md")], { multiple: true });
    assert.equal(valueOf(await invoke(app.driver, "read_import_text_file", { path: join(dir, "notes.md") })), "x");
    await choose(app.driver, pageFile, { save: true });
    const intoVault = await invoke(app.driver, "export_single_file", { req: { filePath: pageFile, content: "gone" } });
    assert.equal(intoVault.error?.code, "InvalidPath");
    assert.match(intoVault.error.message, /inside the program's own files/);
    assert.equal(readFileSync(pageFile, "utf8"), pageBytes);

    // A dropped file is the user's choice too.
    const list = `file://${join(dir, "photo.png")}\r\n`;
    valueOf(await shell(app.driver, "automation.drop_files", { uriList: list }));
    const [stored] = valueOf(await invoke(app.driver, "import_image_paths", { paths: [join(dir, "photo.png")] }));
    assert.equal(stored.width, 1);
  });

  it("refuses a named pipe instead of waiting on it", async () => {
    const pipe = join(app.home, "pipe.md");
    execFileSync("mkfifo", [pipe]);
    await choose(app.driver, [pipe], { multiple: true });
    const reply = await invoke(app.driver, "read_import_text_file", { path: pipe });
    assert.equal(reply.ok, false);
    assert.equal(reply.error.message, "Read file: Not a regular file");
    // The window still answers.
    assert.equal(valueOf(await invoke(app.driver, "has_completed_onboarding")) !== undefined, true);
  });

  it("keeps the bridge's secret from the page's own setters", async () => {
    // Setters and getters on the prototypes a message or a property descriptor would reach: the
    // plain setter of "secret", and the fields defineProperty reads from a descriptor.
    const seen = await inPage(
      app.driver,
      `const stolen = [];
       const bare = (fields) => Object.assign(Object.create(null), fields);
       const show = (object) => { try { return JSON.stringify(Object.assign(Object.create(null), object)); } catch { return "?"; } };
       const names = ["secret", "kind", "command", "args", "value", "enumerable", "writable", "configurable", "get", "set"];
       for (const name of names)
         Object.defineProperty(Object.prototype, name, bare({
           configurable: true,
           get() { stolen.push(name + " read on " + show(this)); return undefined; },
           set(value) { stolen.push(name + " = " + String(value)); },
         }));
       Object.defineProperty(Array.prototype, "6", bare({ configurable: true, get() { return undefined; }, set(value) { stolen.push("[6] = " + value); } }));
       let reply;
       try {
         reply = await window.__VELMOR__.post(bare({ kind: "invoke", command: "list_folders", args: bare({}) }));
       } finally {
         for (const name of names) delete Object.prototype[name];
         delete Array.prototype[6];
       }
       done({ ok: reply && reply.ok === true, stolen: stolen.filter((entry) => /[0-9a-f]{64}/.test(entry)) });`,
    );
    assert.deepEqual(seen, { ok: true, stolen: [] });
  });

  it("lets no page connect to the loopback through the command channel's old origin", async () => {
    const outcome = await inPage(
      app.driver,
      `const violations = [];
       const seen = (event) => violations.push(event.blockedURI);
       document.addEventListener("securitypolicyviolation", seen);
       await fetch("http://ipc.localhost/velmor-probe").catch(() => null);
       await fetch("https://ipc.localhost/velmor-probe").catch(() => null);
       await new Promise((r) => setTimeout(r, 100));
       document.removeEventListener("securitypolicyviolation", seen);
       done(violations);`,
    );
    assert.equal(outcome.length, 2, JSON.stringify(outcome));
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

// Named pipes where the program reads its files: opening one for reading waits for a writer, so
// each of these once froze the start-up for good. One start with all of them in place, beside a
// sync state that is not JSON: the window comes up on the local vault, the pipes are reported
// as damaged files and the sync state is kept aside with a word at the top of the window.
describe("harden: files that are not regular files", () => {
  const PAGE = "5a7e0c3d-0000-4000-8000-0000000000a1";
  const PIPE_PAGE = "5a7e0c3d-0000-4000-8000-0000000000a2";
  const PIPE_FOLDER = "5a7e0c3d-0000-4000-8000-0000000000a3";
  let app;
  let vault;
  let home;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "velmor-e2e-"));
    const data = join(home, "data", "com.velmor.app");
    const config = join(home, "config", "com.velmor.app");
    vault = join(data, "vault");
    for (const dir of [join(vault, "velmor_pages"), join(vault, ".app", "folders"), config]) mkdirSync(dir, { recursive: true });
    writeFileSync(join(vault, "velmor_pages", `${PAGE}.json`), JSON.stringify(pageFile(PAGE, "Still here"), null, 2));
    writeFileSync(join(data, "onboarding.json"), '{"completedAt": "2026-01-01T00:00:00Z"}');
    writeFileSync(join(data, "sync_state.json"), "{ not json");
    execFileSync("mkfifo", [
      join(vault, "velmor_pages", `${PIPE_PAGE}.json`),
      join(vault, ".app", "folders", `${PIPE_FOLDER}.json`),
      join(vault, ".app", "page-order.json"),
      join(data, "window-state.json"),
      join(config, "desktop-settings.json"),
      join(config, "sync-folder.json"),
    ]);
    app = await launchVelmor({ home, startupTimeout: 45000 });
  });
  after(async () => {
    await app?.quit();
    rmSync(home, { recursive: true, force: true });
  });

  it("starts on the local vault and reports the pipes as damaged files", async () => {
    const d = app.driver;
    await waitFor(async () => (await d.findElements(By.css(`[data-page-drag-id="${PAGE}"]`))).length > 0, "the page row");
    const warning = await waitFor(() => inPage(d, "done(document.querySelector('.startup-warning-banner')?.innerText ?? null)"), "the start-up warning");
    assert.match(warning, /Sync settings could not be read/);
    assert.equal(valueOf(await invoke(d, "get_vault")).vaultRoot, vault);

    const issues = valueOf(await invoke(d, "scan_vault_integrity"));
    for (const [kind, path] of [
      ["active_page", join(vault, "velmor_pages", `${PIPE_PAGE}.json`)],
      ["folder", join(vault, ".app", "folders", `${PIPE_FOLDER}.json`)],
    ]) {
      const found = issues.find((issue) => issue.path === path);
      assert.equal(found?.kind, kind, JSON.stringify(issues));
      assert.match(found.message, /Not a regular file/);
    }
    assert.deepEqual(valueOf(await invoke(d, "list_folders")), []);
    assert.match(app.log(), new RegExp(`Skipping invalid folder JSON at .*${PIPE_FOLDER}\\.json: Not a regular file`));
    assert.equal(valueOf(await invoke(d, "get_sync_folder")).source, "none");

    const data = join(home, "data", "com.velmor.app");
    const names = readdirSync(data);
    assert.ok(!names.includes("sync_state.json"), names.join(", "));
    const aside = names.find((name) => name.startsWith("sync_state.json.damaged-"));
    assert.equal(readFileSync(join(data, aside), "utf8"), "{ not json");
  });
});
