// What a new user meets at the desktop, through real input: quitting right after typing keeps
// the text, each window's menu acts on its own page, the global new-note shortcut brings the
// window up with the keys, the window manager's title bar shows the title over a frame no
// taller than any program's with a menu bar, GTK's own menus and dialogs follow the dark
// theme, and the first close of the main window says the program runs on. Keys come from
// xdotool; openbox is the window manager.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { markOnboarded, vaultPagesDir } from "./core-vault.mjs";
import { handleOf, launchVelmor, pageFile, runProgram, shell, startWindowManager, valueOf, velmorBinary, waitFor, xdotool } from "./harness.mjs";

const ALPHA = "0a1b2c3d-1111-4aaa-8bbb-000000000001";
const BETA = "0a1b2c3d-2222-4aaa-8bbb-000000000002";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));


/** A home past onboarding with the two pages Alpha and Beta. */
function homeWithPages() {
  const home = mkdtempSync(join(tmpdir(), "velmor-e2e-"));
  markOnboarded(home);
  const dir = vaultPagesDir(home);
  writeFileSync(join(dir, `${ALPHA}.json`), JSON.stringify(pageFile(ALPHA, "Alpha", [{ type: "paragraph", content: [{ type: "text", text: "alpha words" }] }]), null, 2));
  writeFileSync(join(dir, `${BETA}.json`), JSON.stringify(pageFile(BETA, "Beta", [{ type: "paragraph", content: [{ type: "text", text: "beta words" }] }]), null, 2));
  return home;
}

const storedText = (app, id) => readFileSync(join(app.dataDir, "vault", "velmor_pages", `${id}.json`), "utf8");

async function windows(app) {
  return valueOf(await shell(app.driver, "automation.windows"));
}

async function windowLabelled(app, label) {
  return (await windows(app)).windows.find((w) => w.label === label);
}

async function waitForWindow(app, label, what, test) {
  let last;
  try {
    return await waitFor(async () => {
      last = await windowLabelled(app, label);
      return last && test(last) ? last : false;
    }, what);
  } catch (error) {
    throw new Error(`${error.message}; the window: ${JSON.stringify(last)}`);
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Opens the page in the main window by its row and waits for its editor. */
async function openInMain(driver, id) {
  await waitFor(() => driver.executeScript(`return Boolean(document.querySelector('[data-page-drag-id="${id}"] .page-row-main'))`), "the row");
  await driver.executeScript(`document.querySelector('[data-page-drag-id="${id}"] .page-row-main').click()`);
  await waitFor(
    () => driver.executeScript(`return Boolean(document.querySelector('.page-editor[data-page="${id}"] .tiptap-content')?.editor?.isInitialized)`),
    `the editor of ${id}`,
  );
}

/** Opens the page in an editor window, as the row menu's "Open in new window" does; answers its driver handle. */
async function openEditorWindow(app, id) {
  const label = `editor-${id}`;
  // The vault is chosen once the main window's interface has mounted; as for a person, whose
  // "Open in new window" is on the page's row, the window opens once the row is listed.
  await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector('[data-page-drag-id="${id}"]'))`), "the row");
  valueOf(
    await shell(app.driver, "webview.create_window", {
      label,
      url: `index.html?mode=editor&pageId=${id}`,
      options: { title: "Velmor", width: 720, height: 600, minWidth: 480, minHeight: 400, center: true, titleBarStyle: "overlay", hiddenTitle: true },
    }),
  );
  const handle = await handleOf(app.driver, label);
  await inHandle(app.driver, handle, () =>
    waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".tiptap-content")?.editor?.isInitialized)`), "the editor window's editor"),
  );
  await waitForWindow(app, label, "the editor window shown", (w) => w.visible && w.xid);
  return handle;
}

async function inHandle(driver, handle, body) {
  const main = await driver.getWindowHandle();
  await driver.switchTo().window(handle);
  try {
    return await body();
  } finally {
    await driver.switchTo().window(main);
  }
}

/** Activates the window labelled `label` the way a click on it would, and waits until it has the focus. */
async function activate(app, label) {
  const win = await waitForWindow(app, label, `${label} visible`, (w) => w.visible && w.xid);
  await xdotool("windowactivate", "--sync", String(win.xid));
  await waitForWindow(app, label, `${label} focused`, (w) => w.active);
}

// The editor's selection, set in the window the driver is on.
const selectInParagraph = (driver, from, to) =>
  driver.executeScript(
    `const editor = document.querySelector(".tiptap-content").editor;
     const start = editor.state.doc.child(0).nodeSize + 1;
     editor.chain().focus().setTextSelection({ from: start + arguments[0], to: start + arguments[1] }).run();`,
    from,
    to,
  );
const caretAtEnd = (driver) =>
  driver.executeScript(`document.querySelector(".tiptap-content").editor.chain().focus("end").run();`);
const blocks = (driver) => driver.executeScript(`return document.querySelector(".tiptap-content").editor.getJSON().content.slice(1)`);
const marksOf = (block) => (block.content ?? []).map((n) => [n.text, (n.marks ?? []).map((m) => m.type)]);

/** Chooses Format ▸ (the nth item) with the keyboard: F10 opens the menu bar, as in any GTK program. */
async function chooseFormatItem(downs) {
  await xdotool("key", "F10");
  await sleep(250);
  for (let i = 0; i < 3; i++) {
    await xdotool("key", "Right");
    await sleep(120);
  }
  for (let i = 0; i < downs; i++) {
    await xdotool("key", "Down");
    await sleep(80);
  }
  await sleep(150);
  await xdotool("key", "Return");
}
const BOLD = 1;
const ITALIC = 2;
const HEADING_1 = 7;

let windowManager;
let plainWindowBinary;
let plainWindowDir;
before(async () => {
  windowManager = await startWindowManager();
  // Another GTK program: a plain window with a menu bar, built from tests/e2e/fixtures.
  plainWindowDir = mkdtempSync(join(tmpdir(), "velmor-plain-window-"));
  plainWindowBinary = join(plainWindowDir, "plain_menu_window");
  const flags = (await runProgram("pkg-config", ["--cflags", "--libs", "gtk+-3.0"])).stdout.trim().split(/\s+/);
  const source = join(import.meta.dirname, "fixtures", "plain_menu_window.c");
  const built = await runProgram("cc", [source, "-o", plainWindowBinary, ...flags], { timeout: 120000 });
  assert.equal(built.code, 0, built.stderr);
});
after(async () => {
  await windowManager?.stop();
  rmSync(plainWindowDir, { recursive: true, force: true });
});

/** Starts the plain GTK window; answers the process with `measured`: its X window id and content offset. */
async function startPlainWindow() {
  const child = spawn(plainWindowBinary, [], { stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  child.measured = await waitFor(() => (out.includes("\n") ? JSON.parse(out.split("\n")[0]) : false), "the plain window drawn");
  return child;
}

describe("quitting right after typing", () => {
  let app;
  afterEach(async () => {
    await app?.quit();
    app = null;
  });

  async function typeThenQuit(label) {
    const { pid } = await windows(app);
    await activate(app, label);
    // Control+Q straight after the last key: well inside the page's 800 ms save delay.
    const typedAt = Date.now();
    await xdotool("type", "--delay", "15", " quick words");
    await xdotool("key", "ctrl+q");
    assert.ok(Date.now() - typedAt < 600, "Control+Q came while the save was still pending");
    await waitFor(() => !alive(pid), "the program to end", { timeout: 10000 });
  }

  it("writes what the main window's page had pending before the program ends", async () => {
    app = await launchVelmor({ home: homeWithPages(), args: ["--single-instance"] });
    await openInMain(app.driver, ALPHA);
    await caretAtEnd(app.driver);
    await typeThenQuit("main");
    assert.match(storedText(app, ALPHA), /alpha words quick words/);
  });

  it("writes what an editor window's page had pending before the program ends", async () => {
    app = await launchVelmor({ home: homeWithPages(), args: ["--single-instance"] });
    const handle = await openEditorWindow(app, BETA);
    await inHandle(app.driver, handle, () => caretAtEnd(app.driver));
    await typeThenQuit(`editor-${BETA}`);
    assert.match(storedText(app, BETA), /beta words quick words/);
  });
});

describe("each window's menu bar", () => {
  let app;
  let editor;
  before(async () => {
    app = await launchVelmor({ home: homeWithPages(), args: ["--single-instance"] });
    await openInMain(app.driver, ALPHA);
    editor = await openEditorWindow(app, BETA);
  });
  after(async () => {
    await app?.quit();
  });

  it("formats the editor window's page, and only it, from the editor window's menu", async () => {
    await inHandle(app.driver, editor, () => selectInParagraph(app.driver, 0, 4));
    await activate(app, `editor-${BETA}`);
    await chooseFormatItem(BOLD);
    const bold = await waitFor(async () => {
      const [paragraph] = await inHandle(app.driver, editor, () => blocks(app.driver));
      return marksOf(paragraph)[0]?.[1].includes("bold") ? paragraph : false;
    }, "Beta's first word bold");
    assert.deepEqual(marksOf(bold), [["beta", ["bold"]], [" words", []]]);

    await chooseFormatItem(ITALIC);
    await waitFor(async () => {
      const [paragraph] = await inHandle(app.driver, editor, () => blocks(app.driver));
      return JSON.stringify(marksOf(paragraph)) === JSON.stringify([["beta", ["bold", "italic"]], [" words", []]]);
    }, "Beta's first word bold and italic");

    await chooseFormatItem(HEADING_1);
    await waitFor(async () => {
      const [block] = await inHandle(app.driver, editor, () => blocks(app.driver));
      return block.type === "heading" && block.attrs.level === 1;
    }, "Beta's paragraph a heading");

    // The main window's page saw none of it.
    const main = await blocks(app.driver);
    assert.deepEqual(main.map((b) => [b.type, marksOf(b)]), [["paragraph", [["alpha words", []]]]]);
  });

  it("formats the main window's page, and only it, from the main window's menu", async () => {
    await selectInParagraph(app.driver, 6, 11);
    await activate(app, "main");
    await chooseFormatItem(ITALIC);
    await waitFor(async () => {
      const [paragraph] = await blocks(app.driver);
      return JSON.stringify(marksOf(paragraph)) === JSON.stringify([["alpha ", []], ["words", ["italic"]]]);
    }, "Alpha's second word italic");
    await chooseFormatItem(BOLD);
    await waitFor(async () => {
      const [paragraph] = await blocks(app.driver);
      return JSON.stringify(marksOf(paragraph)) === JSON.stringify([["alpha ", []], ["words", ["bold", "italic"]]]);
    }, "Alpha's second word bold and italic");
    const [beta] = await inHandle(app.driver, editor, () => blocks(app.driver));
    assert.deepEqual(marksOf(beta), [["beta", ["bold", "italic"]], [" words", []]]);
  });

  it("makes a typed word bold after Format ▸ Bold with nothing selected", async () => {
    await inHandle(app.driver, editor, () => caretAtEnd(app.driver));
    await activate(app, `editor-${BETA}`);
    await chooseFormatItem(BOLD);
    await sleep(300);
    await xdotool("type", "--delay", "20", "Z");
    let seen;
    try {
      await waitFor(async () => {
        seen = await inHandle(app.driver, editor, () => blocks(app.driver));
        const last = marksOf(seen.at(-1)).at(-1);
        return last?.[0] === "Z" && last[1].includes("bold");
      }, "the typed letter bold");
    } catch (error) {
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    }
  });
});

describe("one page in both windows", () => {
  let app;
  let editor;
  before(async () => {
    app = await launchVelmor({ home: homeWithPages(), args: ["--single-instance"] });
    await openInMain(app.driver, ALPHA);
    editor = await openEditorWindow(app, ALPHA);
  });
  after(async () => {
    await app?.quit();
  });

  // Where text position `offset` of the first paragraph is on the screen, in the window the driver is on.
  const pointInParagraph = async (label, offset) => {
    const win = await windowLabelled(app, label);
    const at = await app.driver.executeScript(
      `const editor = document.querySelector(".tiptap-content").editor;
       const c = editor.view.coordsAtPos(editor.state.doc.child(0).nodeSize + 1 + arguments[0]);
       return { x: c.left + 1, y: (c.top + c.bottom) / 2 };`,
      offset,
    );
    return [String(win.xid), String(Math.round(win.viewX + at.x)), String(Math.round(win.viewY + at.y))];
  };
  const paragraphText = async () => (await blocks(app.driver))[0].content.map((n) => n.text).join("");
  let clickedFirst = 0;

  // The click comes before the other window's write reaches this one; the write then replaces
  // the document under the caret.
  for (const [round, [typer, clicked]] of [["main", `editor-${ALPHA}`], [`editor-${ALPHA}`, "main"], ["main", `editor-${ALPHA}`]].entries()) {
    it(`a click into ${clicked} puts the caret where it fell while ${typer}'s edit arrives (round ${round})`, async () => {
      const handles = { main: await app.driver.getWindowHandle(), [`editor-${ALPHA}`]: editor };
      const inWindow = (label, body) => inHandle(app.driver, handles[label], body);
      const edit = ` e${round}`;
      const mark = `M${round}`;
      const before = await inWindow(clicked, paragraphText);
      const point = await inWindow(clicked, () => pointInParagraph(clicked, 2));
      // Which came first in the clicked window: the press or the other window's edit.
      await inWindow(clicked, () =>
        app.driver.executeScript(
          `const editor = document.querySelector(".tiptap-content").editor;
           const order = (window.__clickOrEdit = []);
           window.addEventListener("mousedown", () => order.push("click"), { capture: true, once: true });
           const seen = () => {
             if (!editor.getText().endsWith(arguments[0])) return;
             order.push("edit");
             editor.off("transaction", seen);
           };
           editor.on("transaction", seen);`,
          edit,
        ),
      );
      await inWindow(typer, () => caretAtEnd(app.driver));
      await activate(app, typer);
      await xdotool("type", "--delay", "15", edit);
      // At once, well inside the typing window's 800 ms save delay.
      await activate(app, clicked);
      await xdotool("mousemove", "--window", ...point, "click", "1");
      await waitFor(async () => (await inWindow(clicked, paragraphText)).endsWith(edit), `${typer}'s edit in ${clicked}`);
      // On a busy machine the edit can come first; then this round shows nothing of the fault.
      if ((await inWindow(clicked, () => app.driver.executeScript("return window.__clickOrEdit[0]"))) === "click") clickedFirst += 1;
      await xdotool("type", "--delay", "15", mark);
      const expected = before.slice(0, 2) + mark + before.slice(2) + edit;
      let seen;
      try {
        await waitFor(async () => (seen = await inWindow(clicked, paragraphText)) === expected, `the keys where the click fell in ${clicked}`, { timeout: 5000 });
      } catch (error) {
        throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
      }
      // Both windows and the file end with the same text.
      await waitFor(() => storedText(app, ALPHA).includes(expected), "the file");
      await waitFor(async () => (await inWindow(typer, paragraphText)) === expected, `the text in ${typer}`);
    });
  }
  it("had a click come before the other window's edit in some round", () => assert.ok(clickedFirst > 0));
});

describe("the global new-note shortcut from another program", () => {
  let app;
  let other;
  afterEach(() => {
    other?.kill("SIGTERM");
    other = null;
  });
  after(async () => {
    await app?.quit();
    windowManager ??= await startWindowManager();
  });

  const newNoteTitle = () =>
    app.driver.executeScript(`return document.querySelector('.page-editor .tiptap-content')?.editor?.getJSON().content[0].content?.[0]?.text ?? null`);
  const openPageId = () => app.driver.executeScript(`return document.querySelector('.page-editor')?.getAttribute('data-page') ?? null`);

  /** Another program's window has the focus (and was typed into). */
  async function focusAnotherProgram(focus) {
    other = await startPlainWindow();
    const id = String(other.measured.xid);
    await xdotool(focus, "--sync", id);
    await waitFor(async () => (await xdotool("getwindowfocus")) === id, "the other program focused");
    await xdotool("key", "a");
    await waitForWindow(app, "main", "the main window without the focus", (w) => !w.active);
  }

  async function pressShortcutAndType(what) {
    const before = await openPageId();
    await xdotool("key", "ctrl+super+o");
    await waitForWindow(app, "main", "the main window shown with the focus", (w) => w.visible && !w.minimized && w.active);
    await waitFor(async () => {
      const id = await openPageId();
      return id && id !== before && (await newNoteTitle()) === null;
    }, "the new note open");
    await xdotool("type", "--delay", "20", what);
    await waitFor(async () => (await newNoteTitle()) === what, "the typed title in the new note");
  }

  // With no window manager, the X server itself keeps the focus where it was given last unless
  // the request for it carries a later time: the press's time is the one that does.
  it("gives the keys to the new note when the main window was closed", async () => {
    await windowManager.stop();
    windowManager = null;
    app = await launchVelmor({ home: homeWithPages(), args: ["--single-instance"] });
    const main = await waitForWindow(app, "main", "the main window", (w) => w.visible && w.xid);
    // The user has worked in the window before: the program has seen input of theirs.
    await xdotool("windowfocus", "--sync", String(main.xid));
    await waitForWindow(app, "main", "the main window focused", (w) => w.active);
    await xdotool("key", "Escape");
    await sleep(300);
    valueOf(await shell(app.driver, "automation.request_close", { label: "main" }));
    await waitForWindow(app, "main", "the main window hidden", (w) => !w.visible);
    await focusAnotherProgram("windowfocus");
    await pressShortcutAndType("From hiding");
  });

  it("gives the keys to the new note when the main window was minimised", async () => {
    windowManager = await startWindowManager();
    const main = await waitForWindow(app, "main", "the main window", (w) => w.visible && w.xid);
    await xdotool("windowminimize", "--sync", String(main.xid));
    await waitForWindow(app, "main", "the main window minimised", (w) => w.minimized);
    await focusAnotherProgram("windowactivate");
    await pressShortcutAndType("From the task bar");
  });
});

/** _NET_FRAME_EXTENTS or _GTK_FRAME_EXTENTS of an X window: [left, right, top, bottom], zeros when unset. */
async function frameExtents(xid, property) {
  const out = await runProgram("xprop", ["-id", String(xid), property]);
  const match = out.stdout.match(/=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/);
  return match ? match.slice(1).map(Number) : [0, 0, 0, 0];
}

/** From the top of what the window shows on screen (its window manager's title bar included) to its content. */
async function chromeAbove(xid, contentY) {
  const [, , wmTop] = await frameExtents(xid, "_NET_FRAME_EXTENTS");
  const [, , shadowTop] = await frameExtents(xid, "_GTK_FRAME_EXTENTS");
  return wmTop + contentY - shadowTop;
}

async function windowTitle(xid) {
  const out = await runProgram("xprop", ["-id", String(xid), "_NET_WM_NAME"]);
  return out.stdout.match(/= "(.*)"$/m)?.[1] ?? null;
}

describe("the window frame", () => {
  let app;
  let reference;
  before(async () => {
    app = await launchVelmor({ home: homeWithPages(), args: ["--single-instance"] });
    reference = await startPlainWindow();
  });
  after(async () => {
    reference?.kill("SIGTERM");
    await app?.quit();
  });

  it("shows the program's name and the note's title in the window manager's title bar", async () => {
    const main = await waitForWindow(app, "main", "the main window", (w) => w.visible && w.xid);
    assert.equal(await windowTitle(main.xid), "Velmor");
    const [, , wmTop] = await frameExtents(main.xid, "_NET_FRAME_EXTENTS");
    assert.ok(wmTop > 0, "the window manager draws the title bar");
    await openEditorWindow(app, BETA);
    const editor = await windowLabelled(app, `editor-${BETA}`);
    await waitFor(async () => (await windowTitle(editor.xid)) === "Beta", "the editor window titled Beta");
  });

  it("puts no more above the page than a plain GTK window puts above its content", async () => {
    const plain = await chromeAbove(reference.measured.xid, reference.measured.contentY);
    for (const label of ["main", `editor-${BETA}`]) {
      const win = await windowLabelled(app, label);
      const velmor = await chromeAbove(win.xid, win.viewY);
      assert.ok(velmor <= plain + 2, `${label}: ${velmor} px above the page, a plain window with a menu bar has ${plain} px`);
    }
  });
});

/** The average luminance (0 black … 1 white) of an X window as drawn now. */
async function luminance(xid) {
  const file = join(tmpdir(), `velmor-shot-${process.pid}-${xid}.png`);
  const shot = await runProgram("import", ["-window", String(xid), file]);
  assert.equal(shot.code, 0, shot.stderr);
  const value = await runProgram("convert", [file, "-resize", "1x1!", "-format", "%[fx:luminance]", "info:"]);
  rmSync(file, { force: true });
  return Number(value.stdout.trim());
}

describe("the dark theme", () => {
  let app;
  before(async () => {
    app = await launchVelmor({ home: homeWithPages(), args: ["--single-instance"] });
  });
  after(async () => {
    await app?.quit();
  });

  async function aboutBoxLuminance() {
    valueOf(await shell(app.driver, "automation.choose_menu_item", { path: ["Velmor", "About Velmor"] }));
    const id = await waitFor(async () => {
      const found = await runProgram("xdotool", ["search", "--onlyvisible", "--name", "^About Velmor$"]);
      return found.code === 0 ? found.stdout.trim().split("\n")[0] : false;
    }, "the About box");
    await sleep(400);
    const value = await luminance(id);
    await xdotool("windowactivate", "--sync", id);
    await xdotool("key", "Escape");
    await waitFor(async () => (await runProgram("xdotool", ["search", "--onlyvisible", "--name", "^About Velmor$"])).code !== 0, "the About box gone");
    return value;
  }

  const chooseAppearance = async (label) => {
    valueOf(await shell(app.driver, "automation.choose_menu_item", { path: ["View", "Appearance", label] }));
    await waitFor(() => app.driver.executeScript(`return document.documentElement.dataset.theme === arguments[0]`, label.toLowerCase()), `the ${label} theme`);
  };

  it("turns GTK's own About box dark with the dark theme and light again with the light one", async () => {
    await chooseAppearance("Dark");
    const dark = await aboutBoxLuminance();
    assert.ok(dark < 0.35, `the About box in the dark theme has luminance ${dark}`);
    await chooseAppearance("Light");
    const light = await aboutBoxLuminance();
    assert.ok(light > 0.65, `the About box in the light theme has luminance ${light}`);
  });
});

describe("running with no window", () => {
  let app;
  let monitor;
  let seen = "";
  before(async () => {
    monitor = spawn("dbus-monitor", ["--session", "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    monitor.stdout.on("data", (d) => (seen += d));
    await sleep(500);
    app = await launchVelmor({ home: homeWithPages(), args: ["--single-instance"] });
  });
  after(async () => {
    monitor?.kill("SIGTERM");
    await app?.quit();
  });

  const notices = () => (seen.match(/string "Velmor is still running"/g) ?? []).length;

  async function closeMainWithKeys() {
    await activate(app, "main");
    await xdotool("key", "alt+F4");
    await waitForWindow(app, "main", "the main window hidden", (w) => !w.visible);
  }

  async function secondLaunch() {
    const run = await runProgram(velmorBinary, [], { env: app.env });
    assert.equal(run.code, 0, run.stderr);
    await waitForWindow(app, "main", "the main window back", (w) => w.visible);
  }

  it("says once, the first time its window closes, how to bring the window back", async () => {
    await closeMainWithKeys();
    await waitFor(() => notices() === 1, "the notification");
    assert.match(seen, /string "Press Ctrl\+Super\+O for a new note, or open Velmor again to bring its window back\."/);
    assert.ok(existsSync(join(app.configDir, "notices.json")), "the notice is remembered");

    await secondLaunch();
    await closeMainWithKeys();
    await sleep(1500);
    assert.equal(notices(), 1, "said once");
    await secondLaunch();
  });

  it("has no Hide item: Control+H leaves the window where it is", async () => {
    await activate(app, "main");
    await xdotool("key", "ctrl+h");
    await sleep(500);
    const main = await windowLabelled(app, "main");
    assert.ok(main.visible && !main.minimized, JSON.stringify(main));
  });
});
