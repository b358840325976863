// Drives the real Velmor executable through WebKitWebDriver. Each launch gets its own home,
// data and configuration folders, so tests never touch the user's files or each other's.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Builder, Capabilities } from "selenium-webdriver";

const root = resolve(import.meta.dirname, "../..");
export const velmorBinary = process.env.VELMOR_BINARY ?? join(root, "build", "velmor");

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on("error", reject);
  });
}

async function waitForDriver(port, child) {
  for (let i = 0; i < 200; i++) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {}
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("WebKitWebDriver did not start");
}

/** Starts Velmor under the driver. `home` reuses an earlier launch's folders. */
export async function launchVelmor({ home, env = {} } = {}) {
  home ??= mkdtempSync(join(tmpdir(), "velmor-e2e-"));
  const dataHome = join(home, "data");
  const configHome = join(home, "config");
  mkdirSync(dataHome, { recursive: true });
  mkdirSync(configHome, { recursive: true });
  const port = await freePort();
  const childEnv = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: configHome,
    NO_AT_BRIDGE: "1",
    ...env,
  };
  const child = spawn("WebKitWebDriver", [`--host=127.0.0.1`, `--port=${port}`], {
    env: childEnv,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  child.stdout.on("data", (d) => (log += d));
  child.stderr.on("data", (d) => (log += d));
  await waitForDriver(port, child);

  const caps = new Capabilities();
  caps.setBrowserName("Velmor");
  caps.set("webkitgtk:browserOptions", { binary: velmorBinary, args: ["--automation"] });
  const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
  await driver.manage().setTimeouts({ script: 30000 });
  await waitForBridge(driver);

  return {
    driver,
    home,
    dataDir: join(dataHome, "com.velmor.app"),
    configDir: join(configHome, "com.velmor.app"),
    log: () => log,
    async quit({ keepHome = false } = {}) {
      try {
        await driver.quit();
      } catch {}
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      if (!keepHome) rmSync(home, { recursive: true, force: true });
    },
  };
}

async function waitForBridge(driver) {
  await driver.wait(async () => driver.executeScript("return Boolean(window.__VELMOR__) && document.readyState === 'complete'"), 20000);
}

/** Posts a command through the page's bridge; answers {ok, value} or {ok: false, error}. */
export function post(driver, message) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__VELMOR__.post(arguments[0]).then(done, (e) => done({ ok: false, bridgeFailure: String(e) }));`,
    message,
  );
}

export function invoke(driver, command, args = {}) {
  return post(driver, { kind: "invoke", command, args });
}

/** Runs an async function body in the page; `done(value)` ends it. */
export function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; const args = Array.from(arguments).slice(0, -1);
     (async () => { ${body} })().then(done, (e) => done({ pageError: String(e && e.message || e) }));`,
    ...args,
  );
}
