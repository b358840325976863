// The settings dialog and sync through a chosen sync folder, in the real program: a first run
// that imports an earlier vault and is offered sync, every preference surviving a restart and
// reaching the menu, turning sync on, and changes a second writer puts into the folder.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { choose, invoke, launchVelmor, pageFile, shell, takeScreenshot, valueOf, waitFor } from "./harness.mjs";
import { OtherMachine } from "./sync_helpers.mjs";

const SHOTS = process.env.VELMOR_SCREENSHOT_DIR;
const id = (n) => `5e77ab1e-0000-4000-8000-${String(n).padStart(12, "0")}`;
const paragraph = (text) => ({ type: "paragraph", content: [{ type: "text", text }] });

// An earlier vault to import, and the sync folder with a note another computer wrote.
const earlier = mkdtempSync(join(tmpdir(), "velmor-earlier-"));
mkdirSync(join(earlier, "velmor_pages"), { recursive: true });
for (const [n, title] of [[1, "Imported one"], [2, "Imported two"]])
  writeFileSync(join(earlier, "velmor_pages", `${id(n)}.json`), JSON.stringify(pageFile(id(n), title, [paragraph("old")])));
const container = mkdtempSync(join(tmpdir(), "velmor-syncfolder-"));
const other = new OtherMachine(container);
mkdirSync(join(other.vault, "velmor_pages"), { recursive: true });
const writeInFolder = (n, title, text) =>
  writeFileSync(other.note(id(n)), JSON.stringify({ ...pageFile(id(n), title, [paragraph(text)]), updatedAt: new Date().toISOString() }));
writeInFolder(3, "From the folder", "written elsewhere");

let app;
const d = () => app.driver;
const js = (body, ...args) => d().executeScript(body, ...args);
const click = (selector, text) =>
  js(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => arguments[1] === null || e.textContent.trim() === arguments[1]);
     if (el) el.click();
     return Boolean(el);`,
    selector,
    text ?? null,
  );
const settingsOpen = () => js(`return Boolean(document.querySelector('[role="dialog"][aria-label="Settings"] .settings-content'))`);
const section = async (name) => assert.ok(await click(".settings-nav-item", name), name);
const flip = (label) => js(
  `const input = [...document.querySelectorAll('.setting-row--switch input')].find((i) => i.getAttribute("aria-label") === arguments[0]);
   input.click();
   return input.checked;`,
  label,
);
const pick = (label, value) =>
  js(
    `const select = document.querySelector('select[aria-label="' + arguments[0] + '"]');
     const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
     set.call(select, arguments[1]);
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
    label,
    value,
  );
const escape = () => js(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }))`);
const closeSettings = async () => {
  await escape();
  await waitFor(async () => !(await settingsOpen()), "the settings closed");
};
const titles = () => js(`return [...document.querySelectorAll(".page-list .page-row .page-title")].map((e) => e.textContent)`);
const editorText = () => js(`return document.querySelector(".tiptap-content")?.textContent ?? ""`);

async function shoot(name) {
  if (!SHOTS) return;
  for (const width of [810, 1280]) {
    await d().manage().window().setRect({ width, height: 760 });
    await waitFor(async () => (await js("return window.innerWidth")) === width, `${width} px`);
    for (const theme of ["light", "dark"]) {
      await js(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
      await d().sleep(250);
      writeFileSync(join(SHOTS, `${name}-${width}-${theme}.png`), await takeScreenshot(d()), "base64");
    }
  }
  await js(`document.documentElement.removeAttribute("data-theme")`);
  await d().manage().window().setRect({ width: 1100, height: 760 });
}

// The menu's marks the settings drive.
async function menuMarks() {
  const menu = valueOf(await shell(d(), "automation.menu"));
  const at = (...path) => {
    let items = menu;
    let item;
    for (const label of path) {
      item = items.find((i) => i.label === label);
      items = item?.items ?? [];
    }
    return item;
  };
  const checked = (...path) => at(...path).items.filter((i) => i.checked).map((i) => i.label);
  return {
    spellcheck: at("Edit", "Spell Check").checked,
    font: checked("Format", "Font"),
    width: checked("View", "Page Width"),
    theme: checked("View", "Appearance"),
    toolbar: at("View", "Formatting Toolbar").checked,
  };
}

before(async () => {
  // The sync folder chosen earlier, as the settings store it.
  const home = mkdtempSync(join(tmpdir(), "velmor-e2e-"));
  mkdirSync(join(home, "config", "com.velmor.app"), { recursive: true });
  writeFileSync(join(home, "config", "com.velmor.app", "sync-folder.json"), JSON.stringify({ path: container }));
  app = await launchVelmor({ home, env: { VELMOR_CLOUD_CONTAINER: "" } });
  await d().manage().window().setRect({ width: 1100, height: 760 });
});
after(async () => {
  await app?.quit();
});

describe("first run with a sync folder", () => {
  const heading = () => js(`return document.querySelector("#onboarding-heading")?.textContent ?? null`);
  const press = (label) => click(".onboarding-panel button", label);

  it("imports an earlier vault folder and offers sync", async () => {
    await waitFor(async () => (await heading()) === "velmor", "the welcome screen");
    await press("Continue");
    await waitFor(async () => (await heading()) === "Import existing notes", "the import screen");
    valueOf(await shell(d(), "automation.script_dialogs", { answers: [earlier] }));
    assert.ok(await press("📁 Choose folder"));
    await waitFor(async () => (await js(`return document.querySelector(".onboarding-panel")?.textContent ?? ""`)).includes("✓ 2 notes imported"), "the import's result");
    await press("Done");
    await waitFor(async () => (await heading()) === "A few things to know", "the hints");
    const row = await js(`return document.querySelector(".onboarding-icloud-row")?.textContent ?? null`);
    assert.equal(row, "Sync notes through your sync folder");
    await js(`document.querySelector(".onboarding-icloud-row").click()`);
    await shoot("onboarding-sync");
    // Sync is turned on from the settings below, where its progress shows.
    await js(`document.querySelector(".onboarding-icloud-row").click()`);
    await press("Continue");
    await press("Start writing");
    await waitFor(async () => (await titles()).includes("Imported two"), "the imported notes in the sidebar");
  });
});

describe("the settings dialog", () => {
  it("opens from the menu and the brand button, and Escape closes it", async () => {
    valueOf(await shell(d(), "automation.choose_menu_item", { path: ["Velmor", "Settings…"] }));
    await waitFor(settingsOpen, "the settings from the menu");
    await closeSettings();
    assert.ok(await click(".sidebar-brand"));
    await waitFor(settingsOpen, "the settings from the brand button");
    await shoot("settings-general");
    // Escape closes the confirmation inside settings first, and only then settings.
    const confirming = () => js(`return Boolean(document.querySelector('[role="dialog"][aria-label="Reset local data?"]'))`);
    assert.ok(await click(".setting-button", "Reset local data"));
    await waitFor(confirming, "the reset confirmation");
    await escape();
    await waitFor(async () => !(await confirming()), "the confirmation closed");
    assert.ok(await settingsOpen(), "settings stay open");
    await closeSettings();
  });

  it("keeps every preference across a restart, and the menu's marks follow", async () => {
    assert.ok(await click(".sidebar-brand"));
    await waitFor(settingsOpen, "the settings");
    for (const label of ["Confirm before permanent delete", "Automatic updates"]) await flip(label);
    await section("Window");
    await pick("Appearance", "dark");
    for (const label of ["Show folder note counts", "Reopen last note on launch", "Remember window size and position"]) await flip(label);
    await section("Editor");
    await pick("Default note width", "wide");
    await click(".font-select-trigger");
    await waitFor(() => click(".font-select-item", "Lora"), "the font list");
    await click(".setting-stepper-btn", "+");
    for (const label of ["Spell-check", "Show slash hint on empty lines", "Show keyboard hints", "Show formatting toolbar on text selection"])
      await flip(label);
    await section("Export");
    await flip("Overwrite existing export files");
    await section("Shortcuts");
    await shoot("settings-shortcuts");
    await closeSettings();

    const expected = {
      confirmPermanentDelete: false, autoCheckForUpdates: false, theme: "dark", showFolderCounts: true, reopenLastNote: false,
      rememberWindowState: false, defaultPageWidth: "wide", fontFamily: "lora", fontSize: 18, spellcheckEnabled: false,
      showSlashHint: false, showKeyboardHints: false, showBubbleMenu: false, exportOverwriteExisting: true,
    };
    const marks = { spellcheck: false, font: ["Lora"], width: ["Wide"], theme: ["Dark"], toolbar: false };
    const stored = async () => JSON.parse(await js(`return localStorage.getItem("velmor.settings.v1")`));
    await waitFor(async () => JSON.stringify(await menuMarks()) === JSON.stringify(marks), "the menu's marks");
    assert.deepEqual({ ...(await stored()), ...expected }, await stored());
    const desktop = JSON.parse(readFileSync(join(app.configDir, "desktop-settings.json"), "utf8"));
    assert.equal(desktop.rememberWindowState, false);

    const { home } = app;
    await app.quit({ keepHome: true });
    app = await launchVelmor({ home, env: { VELMOR_CLOUD_CONTAINER: "" } });
    await waitFor(async () => (await titles()).length > 0, "the workspace again");
    assert.deepEqual({ ...(await stored()), ...expected }, await stored());
    await waitFor(async () => JSON.stringify(await menuMarks()) === JSON.stringify(marks), "the menu's marks after the restart");
    assert.equal(await js(`return document.documentElement.dataset.theme`), "dark");
  });
});

let syncTurnedOnAt = 0;

describe("sync through the chosen folder", () => {
  it("turns on from the settings with its progress, and the folder's notes appear", async () => {
    assert.ok(await click(".sidebar-brand"));
    await waitFor(settingsOpen, "the settings");
    await section("General");
    const folder = await js(`return document.querySelector(".settings-sync-folder-path")?.textContent ?? ""`);
    assert.equal(folder, container);
    await js(`window.__statusTexts = new Set();
      new MutationObserver(() => document.querySelectorAll(".settings-sync-status").forEach((e) => window.__statusTexts.add(e.textContent)))
        .observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await flip("Folder Sync");
    syncTurnedOnAt = Date.now();
    await waitFor(async () => (await titles()).includes("From the folder"), "the folder's note in the sidebar", { timeout: 30000 });
    const seen = await js(`return [...window.__statusTexts]`);
    assert.ok(seen.some((t) => /Preparing…|Syncing|Finishing up…/.test(t)), `progress shown: ${JSON.stringify(seen)}`);
    assert.ok((await titles()).includes("Imported one"), "the local notes came along");
    assert.ok(existsSync(other.note(id(1))), "the imported notes are in the folder");
    await waitFor(async () => (await js(`return document.querySelector(".sidebar-cloud-status")?.textContent ?? ""`)).includes("Sync folder"), "the status line");
    await closeSettings();
  });

  it("shows a second writer's changes: a new note, a clean page reloaded, a dirty one's banner, a conflict resolved", async () => {
    // The window takes no change reports for ten seconds after turning sync on (the switch's own copies).
    await d().sleep(Math.max(0, syncTurnedOnAt + 10500 - Date.now()));
    writeInFolder(4, "Arrived later", "new");
    await waitFor(async () => (await titles()).includes("Arrived later"), "the new note from the folder");

    await js(`document.querySelector('[data-page-drag-id="${id(3)}"] .page-row-main').click()`);
    await waitFor(async () => (await editorText()).includes("written elsewhere"), "the note open");
    writeInFolder(3, "From the folder", "changed elsewhere");
    await waitFor(async () => (await editorText()).includes("changed elsewhere"), "the clean page reloaded");

    // Typing keeps the page unsaved while the next change arrives.
    const typing = setInterval(() => {
      js(`const ed = document.querySelector(".tiptap-content").editor; ed.chain().focus("end").insertContent("x").run();`).catch(() => undefined);
    }, 250);
    try {
      await d().sleep(300);
      writeInFolder(3, "From the folder", "changed again");
      await waitFor(() => js(`return Boolean(document.querySelector(".remote-update-banner"))`), "the remote-update banner");
    } finally {
      clearInterval(typing);
    }
    assert.ok(!(await editorText()).includes("changed again"), "the unsaved page is left alone");
    await shoot("sync-remote-update");
    await click(".remote-update-banner .banner-link", "Load changes");
    await waitFor(async () => (await editorText()).includes("changed again"), "the remote changes loaded");

    const copy = other.conflictCopy(id(3), "Theirs");
    await waitFor(() => js(`return Boolean(document.querySelector(".icloud-conflict-banner"))`), "the conflict banner");
    await shoot("sync-conflict");
    await click(".icloud-conflict-banner .conflict-btn", "Keep other version");
    await waitFor(() => js(`return !document.querySelector(".icloud-conflict-banner")`), "the conflict resolved");
    await waitFor(async () => !existsSync(copy), "the conflict copy removed");
    assert.equal(valueOf(await invoke(d(), "read_page", { id: id(3) })).page.title, "Theirs");
    assert.ok(!readdirSync(join(other.vault, "velmor_pages")).some((n) => n.includes(" 2.json")));
  });
});
