// The desktop behaviour seen from outside: the main window's lifecycle with a second launch,
// saved window geometry, the global new-note shortcut, the menu bar and how keys reach the page
// or the menu. Real key presses come from xdotool; openbox is the window manager.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  invoke,
  launchVelmor,
  runProgram,
  shell,
  startWindowManager,
  valueOf,
  velmorBinary,
  waitFor,
  xdotool,
} from "./harness.mjs";

let windowManager;
before(async () => {
  windowManager = await startWindowManager();
});
after(async () => {
  await windowManager?.stop();
});

async function windowsOf(app) {
  return valueOf(await shell(app.driver, "automation.windows"));
}

async function mainWindow(app) {
  return (await windowsOf(app)).windows.find((w) => w.label === "main");
}

async function waitForMain(app, what, test) {
  let main;
  try {
    return await waitFor(async () => {
      main = await mainWindow(app);
      return main && test(main) ? main : false;
    }, what);
  } catch (error) {
    throw new Error(`${error.message}; the main window: ${JSON.stringify(main)}`);
  }
}

function chooseMenuItem(app, ...path) {
  return shell(app.driver, "automation.choose_menu_item", { path }).then(valueOf);
}

async function renderedMenu(app) {
  return valueOf(await shell(app.driver, "automation.menu"));
}

// The rendered item at a path of labels.
function itemAt(menu, ...path) {
  let items = menu;
  let item;
  for (const label of path) {
    item = items.find((i) => i.label === label);
    assert.ok(item, `no menu item ${path.join(" › ")}`);
    items = item.items ?? [];
  }
  return item;
}

// Every event the page receives from now on is kept in window.__events.
async function recordEvents(app) {
  await app.driver.executeScript(`
    window.__events = [];
    if (!window.__recording) {
      window.__recording = true;
      window.__VELMOR__.subscribe((event, payload) => window.__events.push({ event, payload }));
    }`);
}

function recordedEvents(app, prefix = "") {
  return app.driver.executeScript(
    "return window.__events.filter((e) => e.event.startsWith(arguments[0]))",
    prefix,
  );
}

function waitForEvents(app, prefix, count) {
  return waitFor(async () => {
    const seen = await recordedEvents(app, prefix);
    return seen.length >= count ? seen : false;
  }, `${count} "${prefix}" events`);
}

// Answers the window as it stands once focused: right after a restore from the task bar, GTK
// may still report the position the window manager passed through on the way.
async function focusMain(app) {
  const main = await waitForMain(app, "a visible main window", (w) => w.visible);
  await xdotool("windowactivate", "--sync", String(main.xid));
  let last = await waitForMain(app, "the main window focused", (w) => w.active);
  for (let reads = 0; reads < 20; reads++) {
    await new Promise((resolve) => setTimeout(resolve, 300));
    const now = await mainWindow(app);
    if (now.active && now.x === last.x && now.y === last.y) return now;
    last = now;
  }
  throw new Error(`the main window never settled: ${JSON.stringify(last)}`);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function savedWindowState(app) {
  const file = join(app.dataDir, "window-state.json");
  return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : null;
}

const settings = {
  spellcheckEnabled: true,
  fontFamily: "default",
  defaultPageWidth: "standard",
  theme: "system",
  rememberWindowState: true,
  showBubbleMenu: true,
};

describe("main-window lifecycle", () => {
  let app;
  before(async () => {
    // One instance only, so the second launch below reaches this one.
    app = await launchVelmor({ args: ["--single-instance"] });
  });
  after(async () => {
    await app?.quit();
  });

  async function secondLaunch() {
    const run = await runProgram(velmorBinary, [], { env: app.env });
    assert.equal(run.code, 0, run.stderr);
  }

  it("hides the main window on a close request and shows it again, in place, at a second launch", async () => {
    const placed = await focusMain(app);
    const { pid } = await windowsOf(app);
    await xdotool("key", "alt+F4");
    await waitForMain(app, "the main window hidden", (w) => !w.visible);
    assert.ok(alive(pid), "the program keeps running");
    // The close was prevented and the window kept: the page still answers.
    assert.equal(await app.driver.executeScript("return window.__VELMOR__.label"), "main");
    // Its geometry was saved on the way.
    assert.ok(savedWindowState(app)?.main, "window-state.json holds the main window");

    await secondLaunch();
    const shown = await waitForMain(app, "the main window shown", (w) => w.visible && !w.minimized);
    assert.deepEqual([shown.x, shown.y, shown.width, shown.height], [placed.x, placed.y, placed.width, placed.height]);
    await waitForMain(app, "the main window focused", (w) => w.active);
  });

  it("hides the main window for Close Window and brings a minimised one back at a second launch", async () => {
    await chooseMenuItem(app, "Window", "Close Window");
    await waitForMain(app, "the main window hidden", (w) => !w.visible);
    await secondLaunch();
    await waitForMain(app, "the main window shown", (w) => w.visible);

    await chooseMenuItem(app, "Window", "Minimize");
    await waitForMain(app, "the main window minimised", (w) => w.minimized);
    await secondLaunch();
    await waitForMain(app, "the main window restored", (w) => w.visible && !w.minimized && w.active);
  });

  it("ends the program for Quit, saving the window's geometry", async () => {
    const main = await focusMain(app);
    const { pid } = await windowsOf(app);
    await xdotool("key", "ctrl+q");
    await waitFor(() => !alive(pid), "the program to end");
    const saved = savedWindowState(app).main;
    assert.deepEqual([saved.width, saved.height, saved.x, saved.y], [main.width, main.height, main.x, main.y]);
  });
});

describe("window state", () => {
  // Quits the instance by its Quit accelerator, keeping its folders for the next start.
  async function quitKeepingHome(app) {
    await focusMain(app);
    const { pid } = await windowsOf(app);
    await xdotool("key", "ctrl+q");
    await waitFor(() => !alive(pid), "the program to end");
    await app.quit({ keepHome: true });
  }

  async function moveAndResize(app, { x, y, width, height }) {
    const main = await mainWindow(app);
    valueOf(await shell(app.driver, "window.set_size", { width, height }));
    await waitForMain(app, "the new size", (w) => w.width === width && w.height === height);
    await xdotool("windowmove", "--sync", String(main.xid), String(x), String(y));
    return waitForMain(app, "the new position", (w) => w.x !== main.x || w.y !== main.y);
  }

  // Every instance a test starts, quit at its end whatever happened.
  const started = [];
  async function launch(options) {
    const app = await launchVelmor(options);
    started.push(app);
    return app;
  }
  after(async () => {
    for (const app of started) await app.quit();
  });

  it("restores the saved size and position at the next start", async () => {
    const first = await launch();
    const placed = await moveAndResize(first, { x: 140, y: 90, width: 900, height: 700 });
    await quitKeepingHome(first);
    assert.deepEqual(Object.keys(savedWindowState(first)), ["main"]);

    const second = await launch({ home: first.home });
    const main = await waitForMain(second, "the saved geometry", (w) => w.width === 900 && w.height === 700);
    assert.deepEqual([main.x, main.y], [placed.x, placed.y]);
  });

  it("keeps the configured size when the preference is off, and the minimum size still applies", async () => {
    const first = await launch();
    const configured = await mainWindow(first);
    // The workspace mirrors its stored preferences when it mounts; the change below must come after.
    await waitFor(() => first.driver.executeScript(`return Boolean(localStorage.getItem("velmor.settings.v1"))`), "the workspace's settings");
    valueOf(await invoke(first.driver, "sync_menu_settings", { payload: { ...settings, rememberWindowState: false } }));
    assert.equal(readFileSync(join(first.configDir, "desktop-settings.json"), "utf8"), '{\n  "rememberWindowState": false\n}');
    await moveAndResize(first, { x: 60, y: 40, width: 1000, height: 760 });
    await quitKeepingHome(first);
    // Saved although the preference is off: it only decides what the next start restores.
    assert.equal(savedWindowState(first).main.width, 1000);

    const second = await launch({ home: first.home });
    const main = await mainWindow(second);
    assert.deepEqual([main.width, main.height], [configured.width, configured.height]);
    // Once the workspace is up its sidebar asks for a smaller minimum (426 x 400): the main
    // window's own 600 x 600 still holds, for the program's resize and the window manager's.
    await waitFor(() => second.driver.executeScript(`return Boolean(document.querySelector(".sidebar"))`), "the workspace");
    valueOf(await shell(second.driver, "window.set_size", { width: 300, height: 300 }));
    const smallest = await waitForMain(second, "a narrower window", (w) => w.width < configured.width);
    assert.ok(smallest.viewWidth >= 600 && smallest.viewHeight >= 600, JSON.stringify(smallest));
    await xdotool("windowsize", "--sync", String(smallest.xid), "480", "480").catch(() => undefined);
    await new Promise((r) => setTimeout(r, 300));
    const managed = await mainWindow(second);
    assert.ok(managed.viewWidth >= 600 && managed.viewHeight >= 600, JSON.stringify(managed));
  });

  it("saves and restores the maximised and full-screen states with the geometry to return to", async () => {
    const first = await launch();
    await moveAndResize(first, { x: 100, y: 80, width: 820, height: 640 });
    await chooseMenuItem(first, "Window", "Zoom");
    await waitForMain(first, "the window maximised", (w) => w.maximized);
    await quitKeepingHome(first);
    const saved = savedWindowState(first).main;
    assert.deepEqual([saved.maximized, saved.fullscreen, saved.width, saved.height], [true, false, 820, 640]);

    const second = await launch({ home: first.home });
    await waitForMain(second, "the window maximised again", (w) => w.maximized);
    await chooseMenuItem(second, "Window", "Zoom");
    await waitForMain(second, "the saved size back", (w) => !w.maximized && w.width === 820 && w.height === 640);
    await focusMain(second);
    await xdotool("key", "super+F11");
    await waitForMain(second, "the window full screen", (w) => w.fullscreen);
    await quitKeepingHome(second);
    assert.equal(savedWindowState(second).main.fullscreen, true);

    const third = await launch({ home: first.home });
    await waitForMain(third, "the window full screen again", (w) => w.fullscreen);
  });
});

describe("global new-note shortcut", () => {
  let app;
  before(async () => {
    app = await launchVelmor();
    await recordEvents(app);
  });
  after(async () => {
    await app?.quit();
  });

  const shortcut = "ctrl+super+o";

  it("sends one event per press while the window is visible, also when the keys are held", async () => {
    await focusMain(app);
    await xdotool("key", shortcut);
    const [first] = await waitForEvents(app, "velmor:", 1);
    assert.deepEqual(first, { event: "velmor:global-new-note", payload: { revealWhenReady: false } });

    // Held long enough for the keyboard to repeat, then one more press: the hold counts once,
    // and once the last press's event is in, nothing of the hold can still be on its way.
    await xdotool("keydown", shortcut, "sleep", "1.5", "keyup", shortcut);
    await xdotool("key", shortcut);
    await waitForEvents(app, "velmor:", 3);
    assert.equal((await recordedEvents(app, "velmor:")).length, 3);
  });

  it("asks for a reveal when the window is minimised or hidden; signal_ready_to_reveal brings it", async () => {
    await recordEvents(app);
    // The interface's part: start the note, then say it is ready.
    await app.driver.executeScript(`
      window.__VELMOR__.subscribe((event, payload) => {
        if (event === "velmor:global-new-note" && payload.revealWhenReady && window.__signalReady)
          window.__VELMOR__.post({ kind: "invoke", command: "signal_ready_to_reveal", args: {} });
      });
      window.__signalReady = true;`);
    const main = await mainWindow(app);
    await xdotool("windowminimize", "--sync", String(main.xid));
    await waitForMain(app, "the window minimised", (w) => w.minimized);
    await xdotool("key", shortcut);
    const [minimized] = await waitForEvents(app, "velmor:", 1);
    assert.deepEqual(minimized.payload, { revealWhenReady: true });
    await waitForMain(app, "the window restored", (w) => w.visible && !w.minimized);

    await chooseMenuItem(app, "Window", "Close Window");
    await waitForMain(app, "the window hidden", (w) => !w.visible);
    await xdotool("key", shortcut);
    const [, hidden] = await waitForEvents(app, "velmor:", 2);
    assert.deepEqual(hidden.payload, { revealWhenReady: true });
    await waitForMain(app, "the window shown", (w) => w.visible && !w.minimized);
  });

  it("reveals a hidden window by itself when the interface never signals", async () => {
    await app.driver.executeScript("window.__signalReady = false");
    await recordEvents(app);
    await chooseMenuItem(app, "Window", "Close Window");
    await waitForMain(app, "the window hidden", (w) => !w.visible);
    await xdotool("key", shortcut);
    const [event] = await waitForEvents(app, "velmor:", 1);
    assert.deepEqual(event.payload, { revealWhenReady: true });
    await waitForMain(app, "the window shown by the fallback", (w) => w.visible);
    // Nothing is pending any more: the signal now changes nothing and answers null.
    assert.deepEqual(await invoke(app.driver, "signal_ready_to_reveal"), { ok: true, value: null });
  });
});

describe("global new-note shortcut held by another program", () => {
  let app;
  before(async () => {
    await windowManager.stop();
    windowManager = await startWindowManager({ holdKeys: ["C-W-o"] });
    app = await launchVelmor();
  });
  after(async () => {
    await app?.quit();
    await windowManager.stop();
    windowManager = await startWindowManager();
  });

  it("starts all the same and says so in one line", async () => {
    assert.deepEqual(await invoke(app.driver, "signal_ready_to_reveal"), { ok: true, value: null });
    const lines = app.log().split("\n").filter((line) => line.startsWith("[shortcut]"));
    assert.deepEqual(lines, ["[shortcut] failed to register Ctrl+Cmd+O: another program holds Control+Super+O"]);
  });
});

describe("menu bar", () => {
  let app;
  before(async () => {
    app = await launchVelmor();
    await recordEvents(app);
  });
  after(async () => {
    await app?.quit();
  });

  it("renders the menu model with its accelerators and the standard items", async () => {
    const menu = await renderedMenu(app);
    assert.deepEqual(
      menu.map((m) => m.label),
      ["Velmor", "File", "Edit", "Format", "View", "Window"],
    );
    // macOS's Services, Hide, Hide Others and Show All have no place on this desktop.
    assert.deepEqual(
      itemAt(menu, "Velmor").items.map((i) => i.label ?? i.kind),
      ["About Velmor", "Check for Updates…", "separator", "Settings…", "separator", "Quit Velmor"],
    );
    const file = itemAt(menu, "File").items.filter((i) => i.kind !== "separator");
    assert.deepEqual(
      file.map((i) => [i.label, i.accelerator]),
      [
        ["New Note", "Ctrl+N"],
        ["New Folder", "Shift+Ctrl+N"],
        ["Save", "Ctrl+S"],
        ["Import Markdown…", "Shift+Ctrl+I"],
        ["Print / Save as PDF…", "Ctrl+P"],
        ["Export Note as Markdown…", ""],
        ["Export All Markdown…", "Shift+Ctrl+E"],
      ],
    );
    const rows = [
      [["Velmor", "Settings…"], "Ctrl+,", true],
      [["Velmor", "Quit Velmor"], "Ctrl+Q", true],
      [["Edit", "Redo"], "Shift+Ctrl+Z", true],
      [["Edit", "Select All"], "Ctrl+A", true],
      [["Format", "Highlight"], "Shift+Ctrl+H", true],
      [["View", "Zoom In"], "Ctrl+=", true],
      [["View", "Zoom Out"], "Ctrl+-", true],
      [["View", "Actual Size"], "Ctrl+0", true],
      [["Window", "Minimize"], "Ctrl+M", true],
      [["Window", "Zoom"], "", true],
      [["Window", "Close Window"], "Ctrl+W", true],
    ];
    for (const [path, accelerator, sensitive] of rows) {
      const item = itemAt(menu, ...path);
      assert.deepEqual([item.accelerator, item.sensitive], [accelerator, sensitive], path.join(" › "));
    }
    assert.deepEqual(
      itemAt(menu, "Format", "Font").items.filter((i) => i.kind === "check").map((i) => [i.label, i.checked]),
      [["System Default", true], ["Lora", false], ["Newsreader", false], ["DM Sans", false], ["IBM Plex Mono", false]],
    );
    // A choice of one is drawn with radio marks; a setting that toggles keeps its check box.
    const drawnAs = (...path) => itemAt(menu, ...path).items.filter((i) => i.kind === "check").map((i) => (i.radio ? "radio" : "check"));
    assert.deepEqual(drawnAs("Format", "Font"), Array(5).fill("radio"));
    assert.deepEqual(drawnAs("View", "Page Width"), Array(4).fill("radio"));
    assert.deepEqual(drawnAs("View", "Appearance"), Array(3).fill("radio"));
    assert.deepEqual([itemAt(menu, "Edit", "Spell Check").radio, itemAt(menu, "View", "Formatting Toolbar").radio], [false, false]);
  });

  // The five marks the settings drive, read from the rendered menu.
  async function marks() {
    const menu = await renderedMenu(app);
    const checked = (...path) => itemAt(menu, ...path).items.filter((i) => i.checked).map((i) => i.label);
    return {
      spellcheck: itemAt(menu, "Edit", "Spell Check").checked,
      font: checked("Format", "Font"),
      width: checked("View", "Page Width"),
      theme: checked("View", "Appearance"),
      toolbar: itemAt(menu, "View", "Formatting Toolbar").checked,
    };
  }

  it("shows the check marks that sync_menu_settings sets", async () => {
    const cases = [
      [
        { spellcheckEnabled: false, fontFamily: "lora", defaultPageWidth: "wide", theme: "dark", showBubbleMenu: false },
        { spellcheck: false, font: ["Lora"], width: ["Wide"], theme: ["Dark"], toolbar: false },
      ],
      // Unknown values check each group's default item.
      [
        { spellcheckEnabled: true, fontFamily: "Lora", defaultPageWidth: "huge", theme: "", showBubbleMenu: true },
        { spellcheck: true, font: ["System Default"], width: ["Standard"], theme: ["System"], toolbar: true },
      ],
    ];
    for (const [payload, expected] of cases) {
      valueOf(await invoke(app.driver, "sync_menu_settings", { payload: { ...settings, ...payload } }));
      assert.deepEqual(await marks(), expected, JSON.stringify(payload));
    }
  });

  it("sends one event per chosen item and flips a check item's mark as chosen", async () => {
    await recordEvents(app);
    await chooseMenuItem(app, "File", "New Note");
    await chooseMenuItem(app, "View", "Page Width", "Standard");
    await chooseMenuItem(app, "View", "Page Width", "Full Width");
    await chooseMenuItem(app, "Edit", "Spell Check");
    await chooseMenuItem(app, "Format", "Font", "Bigger");
    await chooseMenuItem(app, "Edit", "Select All");
    await chooseMenuItem(app, "View", "Actual Size");
    const seen = await waitForEvents(app, "menu-", 6);
    assert.deepEqual(seen, [
      { event: "menu-new-page", payload: null },
      { event: "menu-page-width", payload: "standard" },
      { event: "menu-page-width", payload: "full" },
      { event: "menu-spellcheck-toggle", payload: null },
      { event: "menu-font-size-change", payload: 1 },
      // Select All is a standard item: it sends nothing.
      { event: "menu-zoom-reset", payload: null },
    ]);
    // The toolkit's flips stand until the next sync: Standard lost its mark, Full Width has one.
    assert.deepEqual((await marks()).width, ["Full Width"]);
    assert.equal((await marks()).spellcheck, false);
    valueOf(await invoke(app.driver, "sync_menu_settings", { payload: settings }));
    assert.deepEqual(await marks(), {
      spellcheck: true,
      font: ["System Default"],
      width: ["Standard"],
      theme: ["System"],
      toolbar: true,
    });
  });

  it("runs the Edit items on the focused page", async () => {
    await app.driver.executeScript(`
      document.body.insertAdjacentHTML("beforeend", '<input id="from" value="menu text"><input id="to">');
      document.getElementById("from").focus();`);
    await chooseMenuItem(app, "Edit", "Select All");
    await chooseMenuItem(app, "Edit", "Copy");
    await app.driver.executeScript(`document.getElementById("to").focus()`);
    await chooseMenuItem(app, "Edit", "Paste");
    await waitFor(async () => (await app.driver.executeScript(`return document.getElementById("to").value`)) === "menu text", "the pasted text");
    await chooseMenuItem(app, "Edit", "Select All");
    await chooseMenuItem(app, "Edit", "Cut");
    await waitFor(async () => (await app.driver.executeScript(`return document.getElementById("to").value`)) === "", "the cut text gone");
    await app.driver.executeScript(`document.getElementById("from").value = ""; document.getElementById("from").focus()`);
    await chooseMenuItem(app, "Edit", "Paste");
    await waitFor(async () => (await app.driver.executeScript(`return document.getElementById("from").value`)) === "menu text", "the cut text pasted");
  });

  it("opens the About dialog with the product's name and version", async () => {
    await chooseMenuItem(app, "Velmor", "About Velmor");
    const id = await waitFor(async () => {
      const found = await runProgram("xdotool", ["search", "--onlyvisible", "--name", "^About Velmor$"]);
      return found.code === 0 ? found.stdout.trim().split("\n")[0] : false;
    }, "the About dialog");
    await xdotool("windowactivate", "--sync", id);
    await xdotool("key", "Escape");
  });
});

describe("keys", () => {
  let app;
  before(async () => {
    app = await launchVelmor();
    await recordEvents(app);
    await app.driver.executeScript(`
      document.body.insertAdjacentHTML("beforeend", '<input id="first"><input id="second">');
      // The page's own key handler: it takes Ctrl+S and Ctrl+B for itself.
      window.__pageKeys = [];
      document.addEventListener("keydown", (e) => {
        if (e.ctrlKey && (e.key === "s" || e.key === "b")) {
          e.preventDefault();
          window.__pageKeys.push(e.key);
        }
      });`);
    await focusMain(app);
  });
  after(async () => {
    await app?.quit();
  });

  async function focusField(id, value = null) {
    await app.driver.executeScript(
      `const field = document.getElementById(arguments[0]);
       if (arguments[1] !== null) field.value = arguments[1];
       field.focus();`,
      id,
      value,
    );
  }

  const fieldValue = (id) => app.driver.executeScript(`return document.getElementById(arguments[0]).value`, id);

  it("acts through the menu, once, for an accelerator the page leaves alone", async () => {
    await recordEvents(app);
    // (Control+= is the page's own: the interface zooms itself.)
    for (const key of ["ctrl+n", "ctrl+shift+n", "ctrl+shift+z", "ctrl+shift+e"]) await xdotool("key", key);
    const seen = await waitForEvents(app, "menu-", 4);
    assert.deepEqual(
      seen.map((e) => e.event),
      ["menu-new-page", "menu-new-folder", "menu-redo", "menu-export-markdown"],
    );
  });

  it("leaves a key the page handles to the page alone", async () => {
    await recordEvents(app);
    await xdotool("key", "ctrl+s");
    await xdotool("key", "ctrl+b");
    // A key the menu takes after them: once its event is in, theirs would have been too.
    await xdotool("key", "ctrl+n");
    const seen = await waitForEvents(app, "menu-", 1);
    assert.deepEqual(seen.map((e) => e.event), ["menu-new-page"]);
    assert.deepEqual(await app.driver.executeScript("return window.__pageKeys"), ["s", "b"]);
  });

  it("keeps Cut, Copy, Paste and Select All working in the page's text fields", async () => {
    await recordEvents(app);
    await focusField("first", "typed words");
    await xdotool("key", "ctrl+a", "ctrl+c");
    // xdotool returns once the keys are sent, not once the page has taken them: the focus moves on
    // only after the copy has reached the clipboard.
    await waitFor(async () => (await runProgram("xclip", ["-selection", "clipboard", "-o"])).stdout === "typed words", "the copied text");
    await focusField("second", "");
    await xdotool("key", "ctrl+v");
    await waitFor(async () => (await fieldValue("second")) === "typed words", "the pasted text");
    await xdotool("key", "ctrl+a", "ctrl+x");
    await waitFor(async () => (await fieldValue("second")) === "", "the cut text gone");
    await focusField("first", "");
    await xdotool("key", "ctrl+v", "ctrl+n");
    await waitFor(async () => (await fieldValue("first")) === "typed words", "the cut text pasted");
    // The standard items send nothing; only the last key's event arrived.
    const seen = await waitForEvents(app, "menu-", 1);
    assert.deepEqual(seen.map((e) => e.event), ["menu-new-page"]);
  });
  it("toggles bold once in the note editor for Control+B", async () => {
    const root = valueOf(await invoke(app.driver, "init_default_vault"));
    const id = "0b8d7c2e-5f1a-4c3b-9e6d-2a1f0c9b8e7d";
    const doc = {
      type: "doc",
      content: [
        { type: "title", content: [{ type: "text", text: "Keys" }] },
        { type: "paragraph", content: [{ type: "text", text: "make me bold" }] },
      ],
    };
    writeFileSync(
      join(root.vaultRoot, "velmor_pages", `${id}.json`),
      JSON.stringify({ schemaVersion: 1, id, title: "Keys", folderId: null, createdAt: "2026-01-01T00:00:00+00:00",
        updatedAt: "2026-01-01T00:00:00+00:00", content: doc }),
    );
    await app.driver.get(`velmor://localhost/index.html?mode=editor&pageId=${id}`);
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".tiptap-content")?.editor?.isInitialized)`), "the editor");
    await recordEvents(app);
    await app.driver.executeScript(`
      const editor = document.querySelector(".tiptap-content").editor;
      const paragraph = editor.state.doc.child(1);
      const from = editor.state.doc.child(0).nodeSize + 1;
      editor.chain().focus().setTextSelection({ from, to: from + paragraph.content.size }).run();`);
    await focusMain(app);
    await xdotool("key", "ctrl+b");
    await xdotool("key", "ctrl+n");
    await waitForEvents(app, "menu-", 1);
    const marks = await app.driver.executeScript(
      `return document.querySelector(".tiptap-content").editor.getJSON().content[1].content.map((n) => (n.marks ?? []).map((m) => m.type))`,
    );
    assert.deepEqual(marks, [["bold"]]);
    const seen = await recordedEvents(app, "menu-");
    assert.deepEqual(seen.map((e) => e.event), ["menu-new-page"]);
  });
});
