// The window frame in the real program: zoom, the menu bar's items reaching their actions, the
// sidebar key, dropped files, links, the global new note and editor windows beside the main
// window. openbox is the window manager; real keys come from xdotool.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Origin, until } from "selenium-webdriver";
import { invoke, launchVelmor, shell, startWindowManager, takeScreenshot, valueOf, waitFor, xdotool } from "./harness.mjs";

const SHOTS = process.env.VELMOR_SCREENSHOTS;

const PAGE_ID = "3b0c7a52-6a35-4f0e-9d2b-5f3a1c9e7d41";
const EDITOR_LABEL = `editor-${PAGE_ID}`;

function pageFile(title, paragraphs) {
  return {
    schemaVersion: 1,
    id: PAGE_ID,
    title,
    folderId: null,
    createdAt: "2026-01-01T00:00:00+00:00",
    updatedAt: "2026-01-01T00:00:00+00:00",
    content: {
      type: "doc",
      content: [
        { type: "title", content: [{ type: "text", text: title }] },
        ...paragraphs.map((text) => ({ type: "paragraph", content: [{ type: "text", text }] })),
      ],
    },
  };
}

let windowManager;
let app;
let vaultRoot;
before(async () => {
  windowManager = await startWindowManager({ holdKeys: [] });
  app = await launchVelmor();
  vaultRoot = valueOf(await invoke(app.driver, "init_default_vault")).vaultRoot;
  writeFileSync(join(vaultRoot, "velmor_pages", `${PAGE_ID}.json`), JSON.stringify(pageFile("Groceries", ["milk", "eggs"]), null, 2));
  valueOf(await invoke(app.driver, "complete_onboarding"));
  await app.driver.get("velmor://localhost/index.html");
  // Asked in the page, not through an element handle: the list can redraw its row between
  // the driver finding it and making a handle of it.
  await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".page-row"))`), "the page's row", { timeout: 20000 });
  await recordEvents();
});
after(async () => {
  await app?.quit();
  await windowManager?.stop();
});

const driver = () => app.driver;
const call = (op, args = {}) => shell(app.driver, op, args);
const windows = async () => valueOf(await call("automation.windows")).windows;
const windowLabelled = async (label) => (await windows()).find((w) => w.label === label);
const chooseMenuItem = (...path) => call("automation.choose_menu_item", { path }).then(valueOf);
const pagePath = () => join(vaultRoot, "velmor_pages", `${PAGE_ID}.json`);
const storedPage = () => JSON.parse(readFileSync(pagePath(), "utf8"));
const pageFiles = () => readdirSync(join(vaultRoot, "velmor_pages")).filter((f) => f.endsWith(".json"));

async function recordEvents() {
  await driver().executeScript(`
    window.__zooms = [];
    window.addEventListener("velmor:zoom-changed", (e) => window.__zooms.push(e.detail.scale));`);
}

async function openPageInMain(title) {
  await driver().executeScript(
    `const row = [...document.querySelectorAll(".page-row")].find((r) => r.textContent.includes(arguments[0]));
     (row.querySelector(".page-row-main") ?? row).click();`,
    title,
  );
  await waitFor(
    () => driver().executeScript(`return document.querySelector(".main-editor .tiptap-content")?.textContent.includes("milk")`),
    "the page open",
  );
}

// Runs a script in the window labelled `label`, then returns to the main window.
async function inWindow(label, script, ...args) {
  const main = await driver().getWindowHandle();
  try {
    for (const handle of await driver().getAllWindowHandles()) {
      await driver().switchTo().window(handle);
      if ((await driver().executeScript("return window.__VELMOR__ && window.__VELMOR__.label")) === label)
        return await driver().executeScript(script, ...args);
    }
    throw new Error(`no window ${label}`);
  } finally {
    await driver().switchTo().window(main);
  }
}

async function focusMain() {
  const main = await windowLabelled("main");
  await xdotool("windowactivate", "--sync", String(main.xid));
  await waitFor(async () => (await windowLabelled("main")).active, "the main window focused");
  return main;
}

describe("zoom", () => {
  it("zooms in by tenths to 1.6, and a seventh step does nothing", async () => {
    for (let i = 0; i < 7; i++) await chooseMenuItem("View", "Zoom In");
    const zooms = await waitFor(async () => {
      const seen = await driver().executeScript("return window.__zooms");
      return seen.length >= 6 ? seen : false;
    }, "six zoom changes");
    await new Promise((r) => setTimeout(r, 300));
    const all = await driver().executeScript("return window.__zooms");
    assert.deepEqual(all.map((z) => Math.round(z * 10) / 10), [1.1, 1.2, 1.3, 1.4, 1.5, 1.6], JSON.stringify(zooms));
    const stored = await driver().executeScript("return localStorage.getItem('velmor.zoomScale')");
    assert.ok(Math.abs(Number(stored) - 1.6) < 0.001);
    const strip = await driver().executeScript(
      "return document.querySelector('.app-container').style.getPropertyValue('--mac-titlebar-height-effective')",
    );
    assert.equal(strip, "20px");
    await chooseMenuItem("View", "Actual Size");
    await waitFor(async () => Number(await driver().executeScript("return localStorage.getItem('velmor.zoomScale')")) === 1, "zoom 1");
  });
});

describe("menu bar", () => {
  before(async () => {
    await openPageInMain("Groceries");
  });

  async function selectParagraph(text) {
    await driver().executeScript(
      `const editor = document.querySelector(".main-editor .tiptap-content").editor;
       let at = null;
       editor.state.doc.descendants((node, pos) => { if (at === null && node.isText && node.text === arguments[0]) at = pos; });
       editor.chain().focus().setTextSelection({ from: at, to: at + arguments[0].length }).run();`,
      text,
    );
  }

  const nodeOf = (page, text) => page.content.content.find((n) => JSON.stringify(n).includes(`"${text}"`));

  it("applies Format items to the open page", async () => {
    await selectParagraph("milk");
    await chooseMenuItem("Format", "Bold");
    await selectParagraph("eggs");
    await chooseMenuItem("Format", "Heading 2");
    await waitFor(() => {
      try {
        const page = storedPage();
        return nodeOf(page, "milk")?.content?.[0]?.marks?.[0]?.type === "bold" && nodeOf(page, "eggs")?.type === "heading";
      } catch {
        return false;
      }
    }, "bold milk and an eggs heading in the page file");
    assert.equal(nodeOf(storedPage(), "eggs").attrs.level, 2);
    await chooseMenuItem("Edit", "Undo");
    await waitFor(() => nodeOf(storedPage(), "eggs")?.type === "paragraph", "the heading undone");
  });

  it("applies Bold chosen in the real menu with the keyboard to the text selected before", async () => {
    const milkBefore = JSON.stringify(nodeOf(storedPage(), "milk"));
    await selectParagraph("eggs");
    await focusMain();
    // F10 opens the menu bar, which takes the focus from the page; Format is its fourth menu and
    // Bold the first item there.
    const tops = valueOf(await call("automation.menu")).map((menu) => menu.label);
    await xdotool("key", "F10");
    for (let i = 0; i < tops.indexOf("Format"); i++) await xdotool("key", "Right");
    await xdotool("key", "Down");
    await xdotool("key", "Return");
    await waitFor(() => {
      try {
        return nodeOf(storedPage(), "eggs")?.content?.[0]?.marks?.[0]?.type === "bold";
      } catch {
        return false;
      }
    }, "bold eggs in the page file");
    // Only the selection changed.
    assert.equal(JSON.stringify(nodeOf(storedPage(), "milk")), milkBefore);
    if (SHOTS) {
      for (const theme of ["light", "dark"]) {
        await driver().executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
        await new Promise((r) => setTimeout(r, 300));
        writeFileSync(join(SHOTS, `frame-menu-bold-${theme}.png`), await takeScreenshot(driver()), "base64");
      }
      await driver().executeScript(`document.documentElement.removeAttribute("data-theme")`);
    }
  });

  it("creates one page for New Note", async () => {
    const before = pageFiles().length;
    await chooseMenuItem("File", "New Note");
    await waitFor(() => pageFiles().length === before + 1, "one new page file");
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(pageFiles().length, before + 1);
    await openPageInMain("Groceries");
  });

  it("toggles the sidebar with Control+\\ and opens it again for New Folder", async () => {
    await focusMain();
    const collapsed = () => driver().executeScript("return document.querySelector('.app-container').classList.contains('sidebar-collapsed')");
    assert.equal(await collapsed(), false);
    await xdotool("key", "ctrl+backslash");
    await waitFor(collapsed, "the sidebar closed");
    await chooseMenuItem("File", "New Folder");
    await waitFor(async () => !(await collapsed()), "the sidebar open for the new folder");
  });

  // The settings state blocks the page items; it must come with a dialog on screen, or the
  // workspace is blocked with nothing to close.
  const settingsShown = () =>
    driver().executeScript(
      `const dialog = document.querySelector('[role="dialog"][aria-label="Settings"]');
       const box = dialog?.getBoundingClientRect();
       return Boolean(dialog && box.width > 300 && box.height > 300 && getComputedStyle(dialog).visibility === "visible") &&
         document.querySelector('.app-container').classList.contains('settings-modal-open');`,
    );
  const settingsGone = async () =>
    !(await driver().executeScript(
      "return Boolean(document.querySelector('[role=\"dialog\"][aria-label=\"Settings\"]')) || document.querySelector('.app-container').classList.contains('settings-modal-open')",
    ));

  it("shows the settings dialog for Settings…, blocks the menu's page items meanwhile, and Escape closes it", async () => {
    await chooseMenuItem("Velmor", "Settings…");
    await waitFor(settingsShown, "the settings dialog on screen");
    const before = pageFiles().length;
    await chooseMenuItem("File", "New Note");
    await chooseMenuItem("View", "Zoom In");
    await waitFor(async () => Number(await driver().executeScript("return localStorage.getItem('velmor.zoomScale')")) > 1, "zoom still works");
    assert.equal(pageFiles().length, before);
    await focusMain();
    await xdotool("key", "Escape");
    await waitFor(settingsGone, "the settings closed");
    await chooseMenuItem("View", "Actual Size");
  });

  it("shows the settings dialog for Control+comma", async () => {
    await focusMain();
    await xdotool("key", "ctrl+comma");
    await waitFor(settingsShown, "the settings dialog on screen");
    await xdotool("key", "Escape");
    await waitFor(settingsGone, "the settings closed");
  });

  it("switches the theme and the window's background with Appearance", async () => {
    await chooseMenuItem("View", "Appearance", "Dark");
    await waitFor(async () => (await driver().executeScript("return document.documentElement.dataset.theme")) === "dark", "dark");
    await chooseMenuItem("View", "Appearance", "Light");
    await waitFor(async () => (await driver().executeScript("return document.documentElement.dataset.theme")) === "light", "light");
  });
});

describe("sidebar gutter", () => {
  const probe = () =>
    driver().executeScript(`const frame = document.querySelector(".app-container");
      const after = getComputedStyle(document.querySelector(".gutter"), "::after").backgroundColor;
      return { shown: document.querySelector(".sidebar").getBoundingClientRect().width,
        set: Number.parseFloat(frame.style.getPropertyValue("--sidebar-w")),
        resizing: frame.classList.contains("sidebar-resizing"), lit: after !== "rgba(0, 0, 0, 0)" && after !== "transparent" };`);

  it("moves the sidebar's edge with the pointer during a drag, lit the whole way, and keeps the width", async () => {
    const d = driver();
    const widths = SHOTS ? [810, 1280] : [810];
    for (const [round, windowWidth] of widths.entries()) {
      valueOf(await call("window.set_size", { width: windowWidth, height: 700 }));
      await waitFor(async () => (await d.executeScript("return window.innerWidth")) === windowWidth, "the window's width");
      const before = (await probe()).set;
      const gutter = await d.findElement(By.css(".gutter"));
      await d.actions({ async: true }).move({ origin: gutter }).press().perform();
      // A person's drag: uneven steps, 0 to 100 ms apart, out and back a little.
      const steps = [[14, 0], [9, 40], [22, 100], [6, 16], [-8, 70], [17, 0]];
      let moved = 0;
      let pressed = true;
      try {
        for (const [dx, wait] of steps) {
          await d.actions({ async: true }).move({ origin: Origin.POINTER, x: dx, y: 0 }).perform();
          moved += dx;
          const now = await probe();
          assert.equal(now.set, before + moved, JSON.stringify(now));
          // The edge is where the pointer is now, not easing toward it.
          assert.ok(Math.abs(now.shown - now.set) < 0.5 && now.resizing && now.lit, JSON.stringify(now));
          await new Promise((r) => setTimeout(r, wait));
        }
        if (SHOTS) {
          for (const theme of ["light", "dark"]) {
            await d.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
            await new Promise((r) => setTimeout(r, 200));
            writeFileSync(join(SHOTS, `frame-sidebar-drag-${theme}-${windowWidth}.png`), await takeScreenshot(d), "base64");
          }
          await d.executeScript(`document.documentElement.removeAttribute("data-theme")`);
        }
        await d.actions({ async: true }).release().perform();
        pressed = false;
      } finally {
        // A check that failed mid-drag must not leave the button down: the gutter would keep the
        // pointer captured and every later click in this window would go to it.
        if (pressed) await d.actions({ async: true }).release().perform();
      }
      const done = await probe();
      assert.deepEqual([done.set, done.resizing], [before + moved, false]);
      assert.equal(Number(await d.executeScript(`return localStorage.getItem("velmor.sidebarWidth")`)), before + moved, `round ${round}`);
      // A double click gives the default width back for the tests that follow.
      await d.actions({ async: true }).doubleClick(gutter).perform();
      await waitFor(async () => (await probe()).set === 270, "the default width");
    }
    valueOf(await call("window.set_size", { width: 800, height: 600 }));
    // The resize is taken up a moment later: the tests that follow click by position.
    await waitFor(async () => (await d.executeScript("return window.innerWidth")) === 800, "the window's width back");
  });
});

describe("desktop events", () => {
  it("hands a drop of files fed through the drop handler to the page as paths", async () => {
    await driver().executeScript(`
      window.__drops = [];
      window.__VELMOR__.subscribe((event, payload) => { if (event === "velmor:drag-drop") window.__drops.push(payload); });`);
    const list = "file:///tmp/a%20photo.png\r\nfile:///tmp/notes.txt\r\n";
    assert.equal(valueOf(await call("automation.drop_files", { uriList: list, x: 300, y: 200 })), 2);
    const drops = await waitFor(async () => {
      const seen = await driver().executeScript("return window.__drops");
      return seen.length ? seen : false;
    }, "the drop");
    assert.deepEqual(drops[0].paths, ["/tmp/a photo.png", "/tmp/notes.txt"]);
  });

  it("opens a link clicked in a page through the opener, never inside the web view", async () => {
    const before = await driver().getCurrentUrl();
    await driver().executeScript(`
      const a = document.createElement("a");
      a.href = "https://velmor.app/help";
      a.textContent = "help";
      a.id = "help-link";
      a.style.cssText = "position:fixed;right:20px;bottom:20px;z-index:99999";
      document.body.appendChild(a);`);
    await driver().findElement(By.id("help-link")).click();
    const opened = await waitFor(async () => {
      const list = valueOf(await call("automation.opened_addresses"));
      return list.length ? list : false;
    }, "the address opened");
    assert.deepEqual(opened, ["https://velmor.app/help"]);
    assert.equal(await driver().getCurrentUrl(), before);
    await driver().executeScript("document.getElementById('help-link').remove()");
  });

  it("creates a note and shows the hidden window for the global shortcut", async () => {
    await focusMain();
    const before = pageFiles().length;
    await xdotool("key", "alt+F4");
    await waitFor(async () => !(await windowLabelled("main")).visible, "the main window hidden");
    await xdotool("key", "ctrl+super+o");
    await waitFor(async () => (await windowLabelled("main")).visible, "the main window shown");
    await waitFor(() => pageFiles().length === before + 1, "the new note");
    const collapsed = await driver().executeScript("return document.querySelector('.app-container').classList.contains('sidebar-collapsed')");
    assert.equal(collapsed, true);
    await xdotool("key", "ctrl+backslash");
    await waitFor(
      () => driver().executeScript("return !document.querySelector('.app-container').classList.contains('sidebar-collapsed')"),
      "the sidebar open again",
    );
  });
});

describe("editor windows", () => {
  // The row menu's "Open in new window", chosen with the pointer.
  const openInNewWindow = async () => {
    const row = await driver().executeScript(
      `return [...document.querySelectorAll(".page-row")].find((r) => r.textContent.includes("Groceries"))`,
    );
    await driver().actions().contextClick(row).perform();
    const item = await driver().wait(until.elementLocated(By.xpath("//*[normalize-space(text())='Open in new window']")), 5000);
    await driver().executeScript("arguments[0].closest('button, [role=menuitem]').click()", item);
  };
  const editorWindowReady = () =>
    waitFor(
      async () => {
        try {
          return await inWindow(EDITOR_LABEL, `return Boolean(document.querySelector(".editor-window .tiptap-content"))`);
        } catch {
          return false;
        }
      },
      "the editor window's editor",
    );
  const typeInEditorWindow = (text) =>
    inWindow(
      EDITOR_LABEL,
      `document.querySelector(".editor-window").pageEditorHandle.current.insertTextAtDocumentEnd(arguments[0]); return true;`,
      text,
    );

  before(async () => {
    await openPageInMain("Groceries");
  });

  it("opens one editor window and focuses it the second time", async () => {
    await openInNewWindow();
    await editorWindowReady();
    await focusMain();
    await openInNewWindow();
    await waitFor(async () => (await windowLabelled(EDITOR_LABEL))?.active, "the editor window focused");
    assert.equal((await windows()).filter((w) => w.label === EDITOR_LABEL).length, 1);
    const title = valueOf(await call("window.title", { label: EDITOR_LABEL }));
    assert.equal(title, "Groceries");
  });

  it("updates the main window after a save in the editor window", async () => {
    await typeInEditorWindow(" and bread");
    await waitFor(() => JSON.stringify(storedPage().content).includes("and bread"), "the editor window's save");
    await waitFor(
      () => driver().executeScript(`return document.querySelector(".main-editor .tiptap-content").textContent.includes("and bread")`),
      "the main window reloaded",
    );
  });

  it("saves a dirty editor window before it closes", async () => {
    await typeInEditorWindow(" and jam");
    valueOf(await call("automation.request_close", { label: EDITOR_LABEL }));
    await waitFor(async () => !(await windowLabelled(EDITOR_LABEL)), "the editor window closed");
    assert.match(JSON.stringify(storedPage().content), /and jam/);
  });

  it("turns read-only with its banner when the page is trashed, and then closes at once", async () => {
    await openInNewWindow();
    await editorWindowReady();
    valueOf(await invoke(driver(), "trash_page", { id: PAGE_ID }));
    await driver().executeScript(`window.__VELMOR__.post({ kind: "emit", event: "page-trashed", payload: { pageId: arguments[0] } })`, PAGE_ID);
    await waitFor(
      () =>
        inWindow(
          EDITOR_LABEL,
          `return Boolean(document.querySelector(".page-editor--read-only")) &&
             document.querySelector(".editor-window__banner--error")?.textContent === "This note was moved to trash."`,
        ),
      "the editor window read-only",
    );
    await typeInEditorWindow(" ignored");
    valueOf(await call("automation.request_close", { label: EDITOR_LABEL }));
    await waitFor(async () => !(await windowLabelled(EDITOR_LABEL)), "the trashed page's window closed");
  });
});
