// The host's own operations in the real program: windows made and found by label, close
// requests a page holds back, file drops fed through the drop handler, scripted dialogs, the
// opener, colours, zoom and the drag region's double click. openbox is the window manager.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { markOnboarded, vaultPagesDir } from "./core-vault.mjs";
import { GTK_CRITICAL, launchVelmor, pageFile, runProgram, shell, startWindowManager, valueOf, waitFor, xdotool } from "./harness.mjs";

// Editor windows open only for pages of the vault: these two are in it.
const PAGE = "0d3c2b1a-1111-4222-8333-944455556666";
const PLAIN = "0d3c2b1a-2222-4222-8333-944455556666";
const EDITOR = `editor-${PAGE}`;

let windowManager;
let app;
before(async () => {
  windowManager = await startWindowManager();
  const home = mkdtempSync(join(tmpdir(), "velmor-e2e-"));
  markOnboarded(home);
  for (const id of [PAGE, PLAIN]) writeFileSync(join(vaultPagesDir(home), `${id}.json`), JSON.stringify(pageFile(id, id), null, 2));
  app = await launchVelmor({ home });
  // The vault is chosen once the interface has mounted; windows for its pages open after that.
  await waitFor(
    () => app.driver.executeScript(`return Boolean(document.querySelector('[data-page-drag-id="${PLAIN}"]'))`),
    "the vault's pages listed",
  );
  await app.driver.executeScript(`
    window.__events = [];
    window.__VELMOR__.subscribe((event, payload) => window.__events.push({ event, payload }));
  `);
});
after(async () => {
  await app?.quit();
  await windowManager?.stop();
});

const call = (op, args = {}) => shell(app.driver, op, args);
const windows = async () => valueOf(await call("automation.windows")).windows;
const windowLabelled = async (label) => (await windows()).find((w) => w.label === label);
const events = (name) =>
  app.driver.executeScript("return window.__events.filter((e) => e.event === arguments[0])", name);

// Runs a script in the window labelled `label` through WebDriver, then returns to the main one.
// The driver may list a new window's handle a moment after the window exists.
async function inWindow(label, script, ...args) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await inWindowOnce(label, script, ...args);
    } catch (error) {
      if (attempt >= 20 || !String(error.message).includes("is reachable")) throw error;
      await new Promise((r) => setTimeout(r, 250));
    }
  }
}

async function inWindowOnce(label, script, ...args) {
  const main = await app.driver.getWindowHandle();
  for (const handle of await app.driver.getAllWindowHandles()) {
    await app.driver.switchTo().window(handle);
    const found = await app.driver.executeScript("return window.__VELMOR__ && window.__VELMOR__.label");
    if (found === label) {
      try {
        return await app.driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           (async () => { ${script} })().then(done, (e) => done({ pageError: String(e) }));`,
          ...args,
        );
      } finally {
        await app.driver.switchTo().window(main);
      }
    }
  }
  await app.driver.switchTo().window(main);
  throw new Error(`no window ${label} is reachable`);
}

describe("windows", () => {
  it("opens a window by label once, finds and focuses it", async () => {
    const options = { title: "Velmor", width: 720, height: 600, minWidth: 480, minHeight: 400, center: true, hiddenTitle: true };
    // A page of ours that holds no close requests of its own: the host's behaviour alone.
    const url = "index.html?window=host-test";
    assert.deepEqual(valueOf(await call("webview.create_window", { label: EDITOR, url, options })), { label: EDITOR });
    assert.deepEqual(valueOf(await call("webview.create_window", { label: EDITOR, url, options })), { label: EDITOR });
    const listed = valueOf(await call("window.list")).map((w) => w.label);
    assert.deepEqual(listed.filter((l) => l === EDITOR), [EDITOR]);
    assert.deepEqual(valueOf(await call("window.get_by_label", { label: EDITOR })), { label: EDITOR });
    assert.equal(valueOf(await call("window.get_by_label", { label: "editor-none" })), null);
    const editor = await waitFor(async () => {
      const w = await windowLabelled(EDITOR);
      return w && w.visible && w.viewWidth > 0 ? w : false;
    }, "the editor window shown");
    assert.ok(editor.viewWidth >= 480 && editor.viewHeight >= 400, JSON.stringify(editor));

    valueOf(await call("window.set_focus", { label: "main" }));
    await waitFor(async () => (await windowLabelled("main")).active, "the main window focused");
    valueOf(await call("window.set_title", { label: EDITOR, title: "Groceries" }));
    assert.equal(valueOf(await call("window.title", { label: EDITOR })), "Groceries");
    assert.match((await call("window.set_focus", { label: "nowhere" })).error, /no window/);
  });

  it("refuses windows outside the interface and labels a page may not take", async () => {
    for (const args of [
      { label: "editor-x", url: "https://example.com/" },
      { label: "editor-x", url: "../../etc/passwd" },
      { label: "main", url: "index.html" },
      { label: "bad label", url: "index.html" },
      // Only a page's editor window, and only for a page the vault holds.
      { label: "editor-x", url: "index.html" },
      { label: "other", url: "index.html" },
      { label: "editor-0d3c2b1a-9999-4222-8333-944455556666", url: "index.html?mode=editor&pageId=0d3c2b1a-9999-4222-8333-944455556666" },
      { label: `editor-${PAGE.toUpperCase()}`, url: "index.html" },
    ]) {
      const reply = await call("webview.create_window", args);
      assert.equal(reply.ok, false, JSON.stringify(args));
    }
  });

  it("holds a close back while the page listens for close requests, until the page lets go", async () => {
    await waitFor(
      () => inWindow(EDITOR, "return document.readyState === 'complete'").catch(() => false),
      "the editor window's page",
    );
    const subscribed = await inWindow(
      EDITOR,
      `window.__closeRequests = 0;
       window.__VELMOR__.subscribe((event) => { if (event === "velmor:close-requested") window.__closeRequests++; });
       const reply = await window.__VELMOR__.post({ kind: "shell", op: "event.listen", args: { event: "velmor:close-requested" } });
       return reply.ok;`,
    );
    assert.equal(subscribed, true);
    valueOf(await call("automation.request_close", { label: EDITOR }));
    await waitFor(() => inWindow(EDITOR, "return window.__closeRequests === 1"), "the close request in the page");
    assert.ok(await windowLabelled(EDITOR), "the window stays open");

    await inWindow(EDITOR, `setTimeout(() => window.__VELMOR__.post({ kind: "shell", op: "window.destroy", args: {} }), 50); return true;`);
    await waitFor(async () => !(await windowLabelled(EDITOR)), "the window gone");
  });

  it("closes a window at once when its page does not listen", async () => {
    const plain = `editor-${PLAIN}`;
    valueOf(await call("webview.create_window", { label: plain, url: "index.html?window=host-test" }));
    await waitFor(() => windowLabelled(plain), "the window open");
    valueOf(await call("window.close", { label: plain }));
    await waitFor(async () => !(await windowLabelled(plain)), "the window closed");
  });
});

describe("file drops", () => {
  it("reports the files of a dropped URI list as absolute paths in drop order", async () => {
    const list = "file:///tmp/one%20photo.PNG\r\nhttps://example.com/x.png\r\n# comment\r\nfile:///tmp/two.txt\r\n";
    assert.equal(valueOf(await call("automation.drop_files", { uriList: list, x: 40, y: 50 })), 2);
    const drops = await waitFor(async () => {
      const seen = await events("velmor:drag-drop");
      return seen.length ? seen : false;
    }, "the drop event");
    assert.deepEqual(drops.at(-1).payload, { type: "drop", paths: ["/tmp/one photo.PNG", "/tmp/two.txt"], position: { x: 40, y: 50 } });
    // A list without local files is no drop of files.
    assert.equal(valueOf(await call("automation.drop_files", { uriList: "https://example.com/a.png" })), 0);
  });
});

describe("dialogs", () => {
  it("answers open, save, ask and confirm from the script and records what was asked", async () => {
    valueOf(await call("automation.script_dialogs", { answers: [["/tmp/a.png", "/tmp/b.jpg"], "/tmp/Note.md", false, true] }));
    const filters = [{ name: "Images", extensions: ["png", "jpg"] }];
    assert.deepEqual(valueOf(await call("dialog.open", { multiple: true, filters })), ["/tmp/a.png", "/tmp/b.jpg"]);
    assert.equal(valueOf(await call("dialog.save", { defaultPath: "Note.md" })), "/tmp/Note.md");
    assert.equal(valueOf(await call("dialog.ask", { message: "Close without saving?", kind: "warning" })), false);
    assert.equal(valueOf(await call("dialog.confirm", { message: "Sure?" })), true);
    const asked = valueOf(await call("automation.dialog_requests"));
    assert.deepEqual(asked.map((r) => r.op), ["dialog.open", "dialog.save", "dialog.ask", "dialog.confirm"]);
    assert.deepEqual(asked[0].args.filters, filters);
    assert.equal(asked[2].window, "main");
  });

  it("takes real dialogs answered from the keyboard, with no GTK critical", async () => {
    // A path typed as a person types it ("/" opens the chooser's location field, and the keys
    // after it must reach that field), Return on a listed file, Escape, and Return on a message.
    const folder = mkdtempSync(join(tmpdir(), "velmor-dialog-"));
    writeFileSync(join(folder, "note.md"), "# Note\n");
    const cases = [
      // Three rounds: the keys typed while the field comes up hit it only now and then.
      ...Array(3).fill(["dialog.open", { title: "Pick a file" }, ["type", "--delay", "40", join(folder, "note.md")], ["key", "Return"], join(folder, "note.md")]),
      ["dialog.open", { title: "Pick a file", defaultPath: folder }, ["key", "Down"], ["key", "Return"], join(folder, "note.md")],
      ["dialog.open", { title: "Pick a file", defaultPath: folder }, null, ["key", "Escape"], null],
      // Return presses the focused button, the first: "No".
      ["dialog.ask", { title: "Pick a file", message: "Keep it?" }, null, ["key", "Return"], false],
    ];
    try {
      for (const [op, args, before, answer, expected] of cases) {
        const reply = call(op, args);
        const id = (await waitFor(() => xdotool("search", "--onlyvisible", "--name", "^Pick a file$").catch(() => ""), "the dialog")).split("\n")[0];
        await xdotool("windowactivate", "--sync", id);
        await waitFor(async () => (await xdotool("getwindowfocus")) === id, "the dialog focused");
        // The chooser lists the folder a moment after it is shown.
        await new Promise((r) => setTimeout(r, 300));
        if (before) await xdotool(...before);
        // The chooser completes a typed path a moment after the last key.
        await new Promise((r) => setTimeout(r, before?.[0] === "type" ? 300 : 80));
        await xdotool(...answer);
        const closed = async () => (await runProgram("xdotool", ["search", "--onlyvisible", "--name", "^Pick a file$"])).code !== 0;
        // A completion still shown takes a Return, as it does for a person, who presses it again.
        for (let again = 0; again < 3 && !(await waitFor(closed, "the dialog closed", { timeout: 1500 }).catch(() => false)); again++)
          await xdotool(...answer);
        const unanswered = new Promise((_, reject) => setTimeout(() => reject(new Error(`${op}: no answer, the dialog still open`)), 15000));
        assert.deepEqual(valueOf(await Promise.race([reply, unanswered])), expected, `${op} ${answer.join(" ")}`);
        await waitFor(closed, "the dialog closed");
        const main = await windowLabelled("main");
        await xdotool("mousemove", "--window", String(main.xid), "200", "200", "click", "1");
        assert.deepEqual(app.log().split("\n").filter((line) => line.includes(GTK_CRITICAL)), [], `${op} ${answer.join(" ")}`);
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("refuses bad options before any dialog opens", async () => {
    for (const [op, args] of [
      ["dialog.open", { filters: "png" }],
      ["dialog.save", { title: 3 }],
      ["dialog.ask", {}],
      ["dialog.message", { message: "x", kind: "fatal" }],
    ])
      assert.equal((await call(op, args)).ok, false, `${op} ${JSON.stringify(args)}`);
  });
});

describe("opener, colours and zoom", () => {
  it("opens web, mail and telephone addresses and refuses the rest", async () => {
    for (const url of ["https://velmor.app/help?q=1", "mailto:hello@velmor.app", "tel:+15551234"])
      valueOf(await call("opener.open_url", { url }));
    for (const url of ["file:///etc/passwd", "ftp://example.com/", "javascript:alert(1)"])
      assert.equal((await call("opener.open_url", { url })).ok, false, url);
    assert.deepEqual(valueOf(await call("automation.opened_addresses")), [
      "https://velmor.app/help?q=1",
      "mailto:hello@velmor.app",
      "tel:+15551234",
    ]);
  });

  it("takes background colours as #rrggbb only", async () => {
    valueOf(await call("window.set_background_color", { color: "#1c1b19" }));
    valueOf(await call("webview.set_background_color", { color: "#1c1b19" }));
    valueOf(await call("window.set_background_color", { color: "#f2f4f5" }));
    assert.equal((await call("window.set_background_color", { color: "red" })).ok, false);
  });

  it("zooms the web view", async () => {
    const before = await app.driver.executeScript("return window.innerWidth");
    valueOf(await call("webview.set_zoom", { scale: 1.6 }));
    await waitFor(async () => {
      const width = await app.driver.executeScript("return window.innerWidth");
      return Math.abs(width - before / 1.6) <= 2;
    }, "the page laid out at 1.6");
    valueOf(await call("webview.set_zoom", { scale: 1 }));
    assert.equal((await call("webview.set_zoom", { scale: 0 })).ok, false);
  });
});

describe("drag region", () => {
  it("toggles maximise once per double click on a drag region", async () => {
    await app.driver.executeScript(`
      const strip = document.createElement("div");
      strip.setAttribute("data-velmor-drag-region", "");
      strip.style.cssText = "position:fixed;left:0;top:0;width:300px;height:32px;z-index:99999;background:#888";
      document.body.appendChild(strip);
    `);
    const main = await windowLabelled("main");
    await xdotool("windowactivate", "--sync", String(main.xid));
    await xdotool("mousemove", "--window", String(main.xid), String(main.viewX + 150), String(main.viewY + 16));
    await xdotool("click", "--repeat", "2", "--delay", "80", "1");
    await waitFor(async () => (await windowLabelled("main")).maximized, "the window maximised");
    // Past the double-click time, so the next two clicks count as a double click of their own.
    await new Promise((r) => setTimeout(r, 1000));
    const moved = await windowLabelled("main");
    await xdotool("mousemove", "--window", String(moved.xid), String(moved.viewX + 150), String(moved.viewY + 16));
    await xdotool("click", "--repeat", "2", "--delay", "80", "1");
    await waitFor(async () => !(await windowLabelled("main")).maximized, "the window restored");
  });

  it("moves the window from a press the page turns into a drag", async () => {
    await app.driver.executeScript(`
      window.__dragReplies = [];
      const handle = document.createElement("div");
      handle.style.cssText = "position:fixed;left:0;top:60px;width:300px;height:40px;z-index:99999;background:#444";
      window.__downs = [];
      handle.addEventListener("mousedown", (event) => {
        window.__downs.push([event.clientX, event.clientY]);
        event.preventDefault();
        window.__VELMOR__.post({ kind: "shell", op: "window.start_dragging", args: {} }).then((r) => window.__dragReplies.push(r));
      });
      document.body.appendChild(handle);
    `);
    const before = await waitFor(async () => {
      const w = await windowLabelled("main");
      return w && !w.maximized ? w : false;
    }, "the window at normal size");
    await xdotool("windowactivate", "--sync", String(before.xid));
    await xdotool("mousemove", "--window", String(before.xid), String(before.viewX + 150), String(before.viewY + 80));
    await xdotool("mousedown", "1");
    try {
      await waitFor(() => app.driver.executeScript("return window.__dragReplies.length === 1"), "the drag started", { timeout: 5000 });
    } catch (error) {
      const seen = await app.driver.executeScript("return [window.__downs, innerWidth, innerHeight]");
      throw new Error(`${error.message}; presses ${JSON.stringify(seen)}; window ${JSON.stringify(before)}`);
    }
    for (let i = 0; i < 6; i++) await xdotool("mousemove_relative", "--", "20", "15");
    await xdotool("mouseup", "1");
    const [reply] = await app.driver.executeScript("return window.__dragReplies");
    assert.equal(reply.ok, true, JSON.stringify(reply));
    await waitFor(async () => {
      const w = await windowLabelled("main");
      return w.x !== before.x || w.y !== before.y;
    }, "the window moved");
    // Without a press held there is nothing to drag.
    assert.equal((await call("window.start_dragging")).ok, false);
  });
});
