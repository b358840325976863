// Updating the real program from a release feed on this machine's loopback: a signed newer
// package is installed over the program's file and the relaunch runs it; a wrongly signed, cut
// short or older one leaves the program's file as it was and the dialog says so. Needs the
// update-test copy of the program (built with -DVELMOR_UPDATER_TEST_FEED=ON).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash, generateKeyPairSync, sign } from "node:crypto";
import { copyFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { By } from "selenium-webdriver";
import { launchVelmor, openPageRow, shell, takeScreenshot, valueOf, waitFor } from "./harness.mjs";
import { pageFile, pageId, vaultPagesDir, writeVault } from "./core-vault.mjs";

const testBinary = process.env.VELMOR_UPDATE_TEST_BINARY ?? resolve(import.meta.dirname, "../../build/velmor-update-test");
const skip = existsSync(testBinary)
  ? false
  : `no update-test build at ${testBinary} (configure with -DVELMOR_UPDATER_TEST_FEED=ON, as scripts/build.sh does)`;

// A minisign key pair and signatures in minisign's own format ("ED": Ed25519 over BLAKE2b-512).
function minisignKeys() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const keyId = Buffer.from([7, 7, 7, 7, 7, 7, 7, 7]);
  const keyFile = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64")}\n`;
  const signFile = (bytes) => {
    const digest = createHash("blake2b512").update(bytes).digest();
    const signature = sign(null, digest, privateKey);
    const comment = "timestamp:1 file:velmor";
    const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
    const line = Buffer.concat([Buffer.from("ED"), keyId, signature]).toString("base64");
    return `untrusted comment: signature\n${line}\ntrusted comment: ${comment}\n${global.toString("base64")}\n`;
  };
  return { configured: Buffer.from(keyFile).toString("base64"), signFile };
}

const platform = process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64";
// A real program of this machine (the updater installs nothing else) that writes its version,
// the text after its last "\nvelmor-version=", to $HOME/relaunched-version when it runs.
let markProgram;
const newProgram = (version) => Buffer.concat([markProgram, Buffer.from(`\nvelmor-version=${version}`)]);

describe("updating from the release feed", { skip }, () => {
  const keys = minisignKeys();
  const impostor = minisignKeys();
  let server;
  let port;
  let serving = {};
  const dirs = [];
  let app;

  before(async () => {
    const markDir = mkdtempSync(join(tmpdir(), "velmor-relaunch-mark-"));
    dirs.push(markDir);
    const built = spawnSync("cc", [join(import.meta.dirname, "fixtures", "relaunch_mark.c"), "-O1", "-o", join(markDir, "mark")], {
      encoding: "utf8",
    });
    assert.equal(built.status, 0, built.stderr);
    markProgram = readFileSync(join(markDir, "mark"));
    server = createServer((request, response) => {
      if (request.url === "/latest.json") {
        response.writeHead(200, { "content-type": "application/json" });
        response.end(JSON.stringify(serving.feed));
        return;
      }
      if (request.url === "/package") {
        const body = serving.package;
        response.writeHead(200, { "content-length": String(serving.announce ?? body.length) });
        if (serving.announce) {
          // Half the promised length, then the connection drops.
          response.write(body.subarray(0, Math.floor(body.length / 2)));
          setTimeout(() => response.socket.destroy(), 50);
          return;
        }
        response.end(body);
        return;
      }
      response.writeHead(404).end();
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    port = server.address().port;
  });
  after(async () => {
    await app?.quit();
    server?.close();
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  // The program copied where an install may replace it, with onboarding done and `pages` in its vault.
  // `leftovers`: downloads a killed run left beside the program, which the start removes.
  async function start(release, { pages = 0, leftovers = [] } = {}) {
    const dir = mkdtempSync(join(tmpdir(), "velmor-update-"));
    dirs.push(dir);
    const bin = join(dir, "bin");
    mkdirSync(bin);
    const program = join(bin, "velmor");
    copyFileSync(testBinary, program);
    chmodSync(program, 0o755);
    for (const name of leftovers) writeFileSync(join(bin, name), Buffer.alloc(64 * 1024, 1));
    const home = join(dir, "home");
    mkdirSync(join(home, "data", "com.velmor.app"), { recursive: true });
    writeFileSync(join(home, "data", "com.velmor.app", "onboarding.json"), JSON.stringify({ completedAt: "2026-01-01T00:00:00Z" }));
    if (pages) writeVault(home, pages);
    serving = {
      feed: { version: release.version, notes: "", platforms: { [platform]: { url: `http://127.0.0.1:${port}/package`, signature: Buffer.from(release.signature).toString("base64") } } },
      package: release.package,
      announce: release.announce,
    };
    app = await launchVelmor({
      home,
      binary: program,
      env: { VELMOR_UPDATER_TEST_FEED: `http://127.0.0.1:${port}/latest.json`, VELMOR_UPDATER_PUBLIC_KEY: keys.configured },
    });
    const original = readFileSync(program);
    if (leftovers.length > 0) assert.deepEqual(readdirSync(bin), ["velmor"], "the killed run's downloads are gone");
    return { program, home, bin, unchanged: () => readFileSync(program).equals(original) && readdirSync(bin).join() === "velmor" };
  }

  const dialogText = () => app.driver.executeScript(`return document.querySelector(".modal--update")?.textContent ?? null`);
  const press = (label) =>
    app.driver.executeScript(
      `const b = [...document.querySelectorAll(".modal--update button")].find((b) => b.textContent === arguments[0]);
       if (b) b.click();
       return Boolean(b);`,
      label,
    );
  const checkFromMenu = async () => valueOf(await shell(app.driver, "automation.choose_menu_item", { path: ["Velmor", "Check for Updates…"] }));
  const screenshot = async (name) => {
    const path = join(tmpdir(), `velmor-update-dialog-${name}.png`);
    writeFileSync(path, Buffer.from(await takeScreenshot(app.driver), "base64"));
  };

  it("finds a signed newer release at launch, installs it, and the relaunch runs the new program", async () => {
    const pkg = newProgram("0.4.0");
    const { program, home } = await start({ version: "0.4.0", package: pkg, signature: keys.signFile(pkg) });
    // The automatic check, 3 s after the window appears.
    await waitFor(async () => (await dialogText())?.includes("v0.4.0 is ready to install."), "the update offered", { timeout: 20000 });
    await screenshot("available-light");
    await app.driver.executeScript(`document.documentElement.dataset.theme = "dark"`);
    await screenshot("available-dark");
    await app.driver.executeScript(`document.documentElement.dataset.theme = "light"`);
    assert.equal(await press("Install"), true);
    await waitFor(async () => (await dialogText())?.includes("✓ Update installed"), "the update installed");
    assert.match(await dialogText(), /Velmor v0\.4\.0 has been installed\. Restart to start using the new version\./);
    await screenshot("ready-light");
    await app.driver.executeScript(`document.documentElement.dataset.theme = "dark"`);
    await screenshot("ready-dark");
    assert.deepEqual(readFileSync(program), pkg, "the new program is in place");
    // Clicked after the script returns: the program is replaced while the click runs.
    await app.driver.executeScript(
      `const b = [...document.querySelectorAll(".modal--update button")].find((b) => b.textContent === "Restart now");
       setTimeout(() => b.click(), 100);`,
    );
    const mark = join(home, "relaunched-version");
    await waitFor(() => existsSync(mark), "the relaunched program", { timeout: 20000 });
    assert.equal(readFileSync(mark, "utf8"), "0.4.0");
    await app.quit({ keepHome: true });
  });

  // The driver's handle of the window labelled `label`; it lists a new window a moment late.
  const handleOf = (label) =>
    waitFor(async () => {
      const current = await app.driver.getWindowHandle();
      for (const handle of await app.driver.getAllWindowHandles()) {
        await app.driver.switchTo().window(handle);
        const found = await app.driver.executeScript("return window.__VELMOR__ && window.__VELMOR__.label");
        await app.driver.switchTo().window(current);
        if (found === label) return handle;
      }
      return false;
    }, `the window ${label} in the driver`);
  const typeAtEnd = async (text) => {
    await app.driver.executeScript(`document.querySelector(".tiptap-content").editor.commands.focus("end")`);
    await app.driver.actions().sendKeys(text).perform();
  };
  const clickRestartNow = async () => {
    const button = await app.driver.findElement(By.xpath(`//div[contains(@class,'modal--update')]//button[normalize-space(.)='Restart now']`));
    await app.driver.actions().move({ origin: button }).press().release().perform();
  };

  it("restarts only once every window has written its edits, and not while a page's stay unsaved", async () => {
    const pkg = newProgram("0.4.0");
    const { home } = await start({ version: "0.4.0", package: pkg, signature: keys.signFile(pkg) }, { pages: 2 });
    const stored = (n) => JSON.stringify(JSON.parse(readFileSync(join(vaultPagesDir(home), `${pageId(n)}.json`), "utf8")).content);
    await waitFor(async () => (await dialogText())?.includes("is ready to install."), "the update offered", { timeout: 20000 });
    assert.equal(await press("Install"), true);
    await waitFor(async () => (await dialogText())?.includes("✓ Update installed"), "the update installed");
    assert.equal(await press("Later"), true);

    // Page 1 changed on disk behind the main window: its write is refused, so its edits stay unsaved.
    await openPageRow(app.driver, pageId(1));
    const elsewhere = pageFile(1, { title: "Note 1" });
    elsewhere.content.content[1].content[0].text = "Changed by another program";
    writeFileSync(join(vaultPagesDir(home), `${pageId(1)}.json`), JSON.stringify(elsewhere, null, 2));
    await typeAtEnd(" typed before the restart");
    await checkFromMenu();
    await waitFor(async () => (await dialogText())?.includes("✓ Update installed"), "the update dialog again");
    await clickRestartNow();
    await waitFor(async () => (await dialogText())?.includes("Some edits could not be saved, so Velmor did not restart."), "the dialog saying so");
    await screenshot("unsaved-light");
    await app.driver.executeScript(`document.documentElement.dataset.theme = "dark"`);
    await screenshot("unsaved-dark");
    await app.driver.executeScript(`document.documentElement.dataset.theme = "light"`);
    const mark = join(home, "relaunched-version");
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(existsSync(mark), false, "no relaunch");
    assert.match(await dialogText(), /Restart now/);

    // The draft is kept as a copy; then an editor window's last keys, still waiting for its
    // autosave, are written before the relaunch.
    assert.equal(await press("Later"), true);
    await app.driver.executeScript(
      `[...document.querySelectorAll(".modal--save-conflict button")].find((b) => b.textContent === "Reload latest").click()`,
    );
    await waitFor(() => app.driver.executeScript(`return !document.querySelector(".modal--save-conflict")`), "the conflict resolved");
    valueOf(
      await shell(app.driver, "webview.create_window", {
        label: `editor-${pageId(2)}`,
        url: `index.html?mode=editor&pageId=${pageId(2)}`,
        options: { title: "Velmor", width: 720, height: 600 },
      }),
    );
    const main = await app.driver.getWindowHandle();
    const editorWindow = await handleOf(`editor-${pageId(2)}`);
    await app.driver.switchTo().window(editorWindow);
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".tiptap-content")?.editor?.isInitialized)`), "the editor window's editor");
    await typeAtEnd(" typed in its own window");
    await app.driver.switchTo().window(main);
    await checkFromMenu();
    await waitFor(async () => (await dialogText())?.includes("✓ Update installed"), "the update dialog once more");
    await clickRestartNow();
    await waitFor(() => existsSync(mark), "the relaunched program", { timeout: 20000 });
    assert.match(stored(2), /typed in its own window/);
    await app.quit({ keepHome: true });
  });

  for (const { name, release, text } of [
    {
      name: "a package signed with another key",
      release: () => ({ version: "0.4.0", package: newProgram("0.4.0"), signature: impostor.signFile(newProgram("0.4.0")) }),
      text: "Update failedDownload failed. Please try again.CloseRetry",
    },
    {
      name: "a download cut short",
      release: () => ({ version: "0.4.0", package: newProgram("0.4.0"), signature: keys.signFile(newProgram("0.4.0")), announce: 4096 }),
      text: "Update failedDownload failed. Please try again.CloseRetry",
    },
    {
      // Signed, but no program of this machine: 4 KB of random bytes.
      name: "a signed package that is no program",
      release: () => {
        const noise = Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 131 + 17) % 251));
        return { version: "0.4.0", package: noise, signature: keys.signFile(noise) };
      },
      text: "Update failedDownload failed. Please try again.CloseRetry",
    },
  ]) {
    it(`leaves the program as it was after ${name}`, async () => {
      const started = await start(release());
      await waitFor(async () => (await dialogText())?.includes("is ready to install."), "the update offered", { timeout: 20000 });
      assert.equal(await press("Install"), true);
      await waitFor(async () => (await dialogText()) === text, "the failure shown");
      if (name.includes("another key")) {
        await screenshot("error-light");
        await app.driver.executeScript(`document.documentElement.dataset.theme = "dark"`);
        await screenshot("error-dark");
      }
      assert.equal(started.unchanged(), true, "the program's file and folder are untouched");
      await app.quit({ keepHome: true });
    });
  }

  it("reports the latest version when the feed's is not newer, and the program stays", async () => {
    const pkg = newProgram("0.2.0");
    const started = await start(
      { version: "0.2.0", package: pkg, signature: keys.signFile(pkg) },
      { leftovers: [".velmor-update-1b4e28ba-2fa1-11d2-883f-0016d3cca427", ".velmor-update-6c9e1f2a-0b6d-4f7e-9a51-3d2c8e7b4a10"] },
    );
    await checkFromMenu();
    await waitFor(async () => (await dialogText()) === "You’re on the latest version.Velmor v0.3.0Close", "up to date");
    await screenshot("up-to-date-light");
    assert.equal(started.unchanged(), true);
    await app.quit({ keepHome: true });
  });
});
