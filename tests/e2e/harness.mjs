// Drives the real Velmor executable through WebKitWebDriver. Each launch gets its own home,
// data, configuration and cache folders, so tests never touch the user's files or each other's.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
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

/**
 * Starts Velmor under the driver. `home` reuses an earlier launch's folders; `args` are added
 * to the program's command line after "--automation"; `binary` runs another executable.
 * `startupTimeout` (ms): a program whose page has not come up by then is ended and the launch
 * fails, instead of the test waiting on a start-up that never finishes.
 */
export async function launchVelmor({ home, env = {}, args = [], binary = velmorBinary, startupTimeout } = {}) {
  home ??= mkdtempSync(join(tmpdir(), "velmor-e2e-"));
  const dataHome = join(home, "data");
  const configHome = join(home, "config");
  const cacheHome = join(home, "cache");
  mkdirSync(dataHome, { recursive: true });
  mkdirSync(configHome, { recursive: true });
  mkdirSync(cacheHome, { recursive: true });
  const port = await freePort();
  const childEnv = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: cacheHome,
    // The web process can outlive the driver by a moment; with no shader cache it writes nothing
    // into the folders being removed.
    MESA_SHADER_CACHE_DISABLE: "true",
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
  launchedLogs.push(() => log);
  await waitForDriver(port, child);

  const caps = new Capabilities();
  caps.setBrowserName("Velmor");
  caps.set("webkitgtk:browserOptions", { binary, args: ["--automation", ...args] });
  const started = (async () => {
    const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
    await driver.manage().setTimeouts({ script: 30000 });
    await waitForBridge(driver);
    await keepFramesComing(driver);
    return driver;
  })();
  const driver = await (startupTimeout ? within(startupTimeout, started) : started);
  if (!driver) {
    for (const pid of [...descendantsOf(child.pid), child.pid]) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    await exited(child);
    started.catch(() => {});
    rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    throw new Error(`Velmor did not start within ${startupTimeout} ms:\n${log}`);
  }

  let quitting = false;
  return {
    driver,
    home,
    dataDir: join(dataHome, "com.velmor.app"),
    configDir: join(configHome, "com.velmor.app"),
    // The program's environment, for launching it again beside this instance.
    env: childEnv,
    log: () => log,
    async quit({ keepHome = false } = {}) {
      // A second call (a test's own, then its suite's clean-up) only removes the folders.
      if (!quitting) {
        quitting = true;
        // A program that cannot close (one a failed test left mid-quit, say) would keep the
        // driver's session, and so this clean-up and the whole run, waiting for ever.
        const closed = await within(QUIT_WAIT_MS, driver.quit().then(() => true, () => true));
        const tree = closed ? [] : descendantsOf(child.pid);
        child.kill("SIGTERM");
        if (!closed || !(await within(QUIT_WAIT_MS, exited(child).then(() => true)))) {
          for (const pid of [child.pid, ...tree, ...descendantsOf(child.pid)]) {
            try {
              process.kill(pid, "SIGKILL");
            } catch {}
          }
          await exited(child);
        }
      }
      if (!keepHome) rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    },
  };
}

const QUIT_WAIT_MS = 30000;

// A GTK critical is a fault of the program even when every check of the file passed: the file
// fails (its process ends with a failing code), naming the lines. The sanitized run makes
// criticals fatal as well; this catches them in the plain run too.
const launchedLogs = [];
export const GTK_CRITICAL = "Gtk-CRITICAL";
process.on("exit", () => {
  const lines = launchedLogs.flatMap((log) => log().split("\n")).filter((line) => line.includes(GTK_CRITICAL));
  if (lines.length === 0) return;
  console.error(`e2e: the program printed ${lines.length} GTK critical line(s):\n${lines.join("\n")}`);
  process.exitCode = 1;
});

/** What `promise` gives, or false once `ms` have passed. */
function within(ms, promise) {
  let timer;
  return Promise.race([promise, new Promise((r) => (timer = setTimeout(() => r(false), ms)))]).finally(() => clearTimeout(timer));
}

/** Every process below `pid`, read from the process table. */
function descendantsOf(pid) {
  const children = new Map();
  const listed = spawnSync("ps", ["-e", "-o", "pid=,ppid="], { encoding: "utf8" }).stdout ?? "";
  for (const line of listed.split("\n")) {
    const [each, parent] = line.trim().split(/\s+/).map(Number);
    if (!each || !parent) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(each);
  }
  const found = [];
  for (let queue = [pid]; queue.length; ) for (const next of children.get(queue.shift()) ?? []) found.push(next), queue.push(next);
  return found;
}

function exited(child) {
  return new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once("exit", r)));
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

/**
 * Opens a page by its row in the main window's list, scrolling the list until the row is drawn
 * (the list draws only the rows in view), and waits for its editor. A row never found fails here.
 */
export async function openPageRow(driver, pageId, { timeout = 60000 } = {}) {
  const end = Date.now() + timeout;
  let top = 0;
  for (;;) {
    // The list draws the rows of a new scroll position a frame or more later (many more on a
    // loaded machine): each position is searched only once its rows reach the bottom of the view.
    // A step is the view plus the 320 px the list draws beyond it, so every row is drawn at one
    // of them and rows left from the position before never reach that far.
    const step = await inPage(
      driver,
      `const selector = '[data-page-drag-id="' + arguments[0] + '"] .page-row-main';
       const list = document.querySelector(".page-list");
       const tree = list.querySelector(".sidebar-tree");
       const drawnToBottom = () => {
         const treeRect = tree.getBoundingClientRect();
         const viewTop = list.getBoundingClientRect().top - treeRect.top;
         if (viewTop >= treeRect.height) return true;
         const need = Math.min(viewTop + list.clientHeight, treeRect.height) - 40;
         let bottom = -Infinity;
         for (const item of tree.querySelectorAll(":scope > .tree-item")) bottom = Math.max(bottom, item.getBoundingClientRect().bottom - treeRect.top);
         return bottom >= need;
       };
       // A row already drawn is clicked where it is: the list is left where the test put it.
       const drawn = document.querySelector(selector);
       if (drawn) {
         drawn.click();
         return done({ found: true });
       }
       const until = performance.now() + 5000;
       for (let top = arguments[1]; top <= list.scrollHeight; top += list.clientHeight + 320) {
         list.scrollTop = top;
         while (!drawnToBottom()) {
           if (performance.now() > until) return done({ found: false, top, end: false });
           await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         }
         const row = document.querySelector(selector);
         if (row) {
           row.click();
           return done({ found: true });
         }
       }
       done({ found: false, end: true });`,
      pageId,
      top,
    );
    if (step?.found) break;
    if (!step || step.pageError || step.end) throw new Error(`no row for page ${pageId} in the list (${JSON.stringify(step)})`);
    if (Date.now() > end) throw new Error(`the list did not draw the row for page ${pageId} in ${timeout} ms`);
    top = step.top;
  }
  await waitFor(
    () => driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${pageId}"] .tiptap-content')?.editor)`),
    `the editor of page ${pageId}`,
  );
}

// The program paints without the GL compositor, and the driver then finishes a screenshot or an
// input action only after a new frame: a page that is not changing would keep it waiting. A
// one-pixel mark, all but transparent, changes on every frame so one always comes.
const FRAME_PUMP = `if (!document.getElementById("velmor-frame-pump")) {
    const mark = document.createElement("div");
    mark.id = "velmor-frame-pump";
    mark.setAttribute("aria-hidden", "true");
    mark.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
    document.documentElement.appendChild(mark);
    let odd = false;
    const tick = () => {
      odd = !odd;
      mark.style.background = odd ? "rgba(0,0,0,0.01)" : "rgba(0,0,0,0.02)";
      requestAnimationFrame(tick);
    };
    tick();
  }`;

export function keepFramesComing(driver) {
  return driver.executeScript(FRAME_PUMP);
}

/** A screenshot of the window, as base64 PNG; after a reload the frame pump starts again. */
export async function takeScreenshot(driver) {
  await keepFramesComing(driver);
  return driver.takeScreenshot();
}

export function shell(driver, op, args = {}) {
  return post(driver, { kind: "shell", op, args });
}

/**
 * Makes paths the user's choice, as a person picking them would: the next file dialog is
 * scripted to answer `answer` (a path or a list of paths) and the page opens it. `options` are
 * the dialog's ({directory: true} for a folder, {save: true} for a save dialog).
 */
export async function choose(driver, answer, { save = false, ...options } = {}) {
  valueOf(await shell(driver, "automation.script_dialogs", { answers: [answer] }));
  return valueOf(await shell(driver, save ? "dialog.save" : "dialog.open", options));
}

/** The value of a bridge reply; throws with the error of a refused one. */
export function valueOf(reply) {
  if (!reply || reply.ok !== true) throw new Error(`call refused: ${JSON.stringify(reply)}`);
  return reply.value;
}

/** Polls `probe` until it answers something truthy; throws with `what` when it never does. */
export async function waitFor(probe, what, { timeout = 15000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await new Promise((r) => setTimeout(r, interval));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

/** The driver's handle of the window labelled `label`; the driver lists a new window a moment late. */
export async function handleOf(driver, label) {
  return waitFor(async () => {
    const current = await driver.getWindowHandle();
    for (const handle of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(handle);
      const found = await driver.executeScript("return window.__VELMOR__ && window.__VELMOR__.label");
      await driver.switchTo().window(current);
      if (found === label) return handle;
    }
    return false;
  }, `the window ${label} in the driver`);
}

/**
 * Opens the editor window of page `pageId` (label `editor-<id>`), switches the driver to it and
 * waits for its editor; answers the window's driver handle.
 */
export async function openEditorWindow(driver, pageId, { width = 720, height = 600 } = {}) {
  const label = `editor-${pageId}`;
  valueOf(
    await shell(driver, "webview.create_window", {
      label,
      url: `index.html?mode=editor&pageId=${pageId}`,
      options: { title: "Velmor", width, height, minWidth: 480, minHeight: 400, center: true },
    }),
  );
  const handle = await handleOf(driver, label);
  await driver.switchTo().window(handle);
  await waitFor(() => driver.executeScript(`return Boolean(document.querySelector(".tiptap-content")?.editor?.isInitialized)`), "the editor window's editor");
  return handle;
}

/** Runs a program to its end; answers its exit code and output. */
export function runProgram(command, args = [], { env = process.env, timeout = 30000 } = {}) {
  return new Promise((resolveRun, reject) => {
    const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${command} ${args.join(" ")} did not end`));
    }, timeout);
    child.on("error", reject);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolveRun({ code, signal, stdout, stderr });
    });
  });
}

/** xdotool on the test's display; throws when it fails. */
export async function xdotool(...args) {
  const result = await runProgram("xdotool", args);
  if (result.code !== 0) throw new Error(`xdotool ${args.join(" ")} failed: ${result.stderr}`);
  return result.stdout.trim();
}

const openboxConfig = (keys) => `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="W-F11"><action name="ToggleFullscreen"/></keybind>
    ${keys.map((key) => `<keybind key="${key}"><action name="Execute"><command>true</command></action></keybind>`).join("")}
  </keyboard>
  <mouse></mouse>
</openbox_config>
`;

/**
 * Starts openbox on the test's display (maximising, minimising, focus and positions need a
 * window manager): Alt+F4 closes the focused window, Super+F11 toggles its full-screen state.
 * `holdKeys` are further combinations (openbox's spelling, "C-W-o") it grabs for itself.
 */
export async function startWindowManager({ holdKeys = [] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "velmor-wm-"));
  const config = join(dir, "rc.xml");
  writeFileSync(config, openboxConfig(holdKeys));
  const child = spawn("openbox", ["--config-file", config], { stdio: ["ignore", "ignore", "ignore"] });
  await waitFor(async () => (await runProgram("xdotool", ["search", "--class", "openbox"])).code === 0, "openbox");
  return {
    async stop() {
      child.kill("SIGTERM");
      await exited(child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** A page file as the vault stores it: a title line, then `blocks` (editor nodes). */
export function pageFile(id, title, blocks = []) {
  return {
    schemaVersion: 1,
    id,
    title,
    folderId: null,
    createdAt: "2026-01-01T00:00:00+00:00",
    updatedAt: "2026-01-01T00:00:00+00:00",
    content: { type: "doc", content: [{ type: "title", content: [{ type: "text", text: title }] }, ...blocks] },
  };
}
