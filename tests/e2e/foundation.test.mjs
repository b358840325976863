// The foundation seen from the page: the embedded interface, its policy, the command channel,
// the onboarding flag and the asset scheme's scope.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { inPage, invoke, launchVelmor, pageFile, waitFor } from "./harness.mjs";

// A 1×1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

describe("foundation", () => {
  let app;
  before(async () => {
    app = await launchVelmor();
  });
  after(async () => {
    await app?.quit();
  });

  it("serves the entry page from the embedded table with its security policy", async () => {
    const page = await inPage(
      app.driver,
      `const res = await fetch("/index.html");
       const text = await res.text();
       done({ url: location.href, csp: res.headers.get("content-security-policy"),
              type: res.headers.get("content-type"), hasRoot: Boolean(document.getElementById("root")),
              title: document.title, theme: document.documentElement.getAttribute("data-theme"),
              moduleSrc: document.querySelector('script[type="module"]')?.src ?? "", text });`,
    );
    assert.match(page.url, /^velmor:\/\/localhost\//);
    assert.equal(page.hasRoot, true);
    assert.equal(page.title, "velmor");
    assert.match(page.type, /^text\/html/);
    assert.match(page.csp, /^default-src 'self'; script-src 'self'( 'sha256-[A-Za-z0-9+/=]+')+; style-src 'self' 'unsafe-inline'/);
    // The theme bootstrap ran although inline scripts are otherwise refused: its hash is listed.
    assert.ok(page.theme === "light" || page.theme === "dark");
    assert.match(page.moduleSrc, /^velmor:\/\/localhost\/assets\/index-[\w-]+\.js$/);
  });

  it("refuses an inline script that is not listed in the policy", async () => {
    const ran = await inPage(
      app.driver,
      `window.__inlineRan = false;
       const s = document.createElement("script");
       s.textContent = "window.__inlineRan = true";
       document.body.appendChild(s);
       await new Promise((r) => setTimeout(r, 100));
       done(window.__inlineRan);`,
    );
    assert.equal(ran, false);
  });

  it("serves the entry page for a path that names no file", async () => {
    const res = await inPage(
      app.driver,
      `const a = await (await fetch("/no/such/path")).text();
       const b = await (await fetch("/index.html")).text();
       done({ same: a === b, root: a.includes('id="root"') });`,
    );
    assert.deepEqual(res, { same: true, root: true });
  });

  it("rejects an unknown command and a wrong argument type with plain text", async () => {
    for (const name of ["no_such_command", "Has_completed_onboarding", "has_completed_onboarding "]) {
      const reply = await invoke(app.driver, name);
      assert.equal(reply.ok, false, name);
      assert.equal(typeof reply.error, "string", name);
      assert.match(reply.error, /not found/i);
    }
    const wrong = await invoke(app.driver, "read_page", { id: 5 });
    assert.equal(wrong.ok, false);
    assert.equal(typeof wrong.error, "string");
    assert.match(wrong.error, /id/);
  });

  it("hands an error record to the page as an object with code, message and details", async () => {
    // The workspace has chosen the vault at start-up, so a page that is not there is the error.
    assert.equal((await invoke(app.driver, "init_default_vault")).ok, true);
    const reply = await invoke(app.driver, "read_page", { id: "3f2504e0-4f89-41d3-9a0c-0305e82c3301" });
    assert.equal(reply.ok, false);
    assert.deepEqual(reply.error, { code: "NotFound", message: "Note not found", details: null });
  });

  it("answers an asynchronous command from its worker, on the calling page", async () => {
    const bad = await invoke(app.driver, "move_page_to_folder", { pageId: "x", position: -1 });
    assert.equal(bad.ok, false);
    assert.equal(typeof bad.error, "string");
    assert.equal((await invoke(app.driver, "init_default_vault")).ok, true);
    assert.deepEqual(await invoke(app.driver, "list_trashed_pages"), { ok: true, value: [] });
  });

  it("round-trips the onboarding flag and writes its exact bytes", async () => {
    assert.deepEqual(await invoke(app.driver, "has_completed_onboarding"), { ok: true, value: false });
    assert.deepEqual(await invoke(app.driver, "complete_onboarding"), { ok: true, value: null });
    assert.deepEqual(await invoke(app.driver, "has_completed_onboarding"), { ok: true, value: true });
    const text = readFileSync(join(app.dataDir, "onboarding.json"), "utf8");
    assert.match(text, /^\{\n  "completedAt": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00"\n\}$/);
  });

  it("serves local images in scope and refuses a hidden directory other than .app", async () => {
    const { vaultRoot } = (await invoke(app.driver, "get_vault")).value;
    const visible = join(vaultRoot, "pictures", "visible.png");
    const vaultAsset = join(vaultRoot, ".app", "assets", "blob.png");
    const hidden = join(vaultRoot, "pictures", ".hidden", "secret.png");
    for (const file of [visible, vaultAsset, hidden]) {
      mkdirSync(join(file, ".."), { recursive: true });
      writeFileSync(file, PNG);
    }
    const load = (path) =>
      inPage(
        app.driver,
        `const img = new Image();
         done(await new Promise((settle) => {
           img.onload = () => settle("loaded");
           img.onerror = () => settle("refused");
           img.src = "asset://localhost/" + encodeURIComponent(args[0]);
         }));`,
        path,
      );
    assert.equal(await load(visible), "loaded");
    assert.equal(await load(vaultAsset), "loaded");
    assert.equal(await load(hidden), "refused");
    assert.match(app.log(), /secret\.png/);
  });

  it("hands a long answer over whole, in pieces, and the answers sent after it in their order", async () => {
    const pages = join(app.dataDir, "vault", "velmor_pages");
    await waitFor(() => existsSync(pages), "the vault");
    // Several pieces' worth of text, with characters of two to four bytes all along it.
    const text = "Words, café, naïve – “quoted” 😀 and more. ".repeat(120000);
    const long = "0c9d7e51-3a2b-4c8d-9e1f-2a3b4c5d6e7f";
    const short = "1d0e8f62-4b3c-4d9e-8f20-3b4c5d6e7f80";
    writeFileSync(join(pages, `${long}.json`), JSON.stringify(pageFile(long, "Long", [
      { type: "paragraph", content: [{ type: "text", text }] },
    ]), null, 2));
    writeFileSync(join(pages, `${short}.json`), JSON.stringify(pageFile(short, "Short"), null, 2));
    // Three calls at once, the long read first: each answer is its own, in the order sent.
    const got = await inPage(
      app.driver,
      `const order = [];
       const call = (id, tag) => window.__VELMOR__.post({ kind: "invoke", command: "read_page", args: { id } })
         .then((r) => { order.push(tag); return r; });
       const [a, b, c] = await Promise.all([call(arguments[0], "long"), call(arguments[1], "short"), call("nope", "bad")]);
       done({ order, okA: a.ok, text: a.ok ? a.value.page.content.content[1].content[0].text : null,
              title: b.ok && b.value.page.title, bad: c.ok ? null : c.error.code });`,
      long,
      short,
    );
    assert.deepEqual(got.order, ["long", "short", "bad"]);
    assert.equal(got.okA, true);
    assert.ok(got.text === text, `the long text came back ${got.text?.length} characters long, not ${text.length}`);
    assert.equal(got.title, "Short");
    assert.equal(got.bad, "InvalidId");
  });
});
