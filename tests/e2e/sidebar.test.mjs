// The sidebar in the real program, used as a person would: creating, finding, moving, trashing,
// restoring and ordering pages, the menus and the dialogs.
import { afterEach, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { inPage, invoke, launchVelmor, valueOf, waitFor, takeScreenshot } from "./harness.mjs";

const SHOTS = process.env.VELMOR_SCREENSHOTS;

describe("sidebar", () => {
  let app;
  let d;
  let vault;

  // Each case starts its own program on its own vault, so one case's leftovers never steer another.
  beforeEach(async () => {
    app = await launchVelmor();
    d = app.driver;
    await d.manage().window().setRect({ width: 1100, height: 760 });
    vault = valueOf(await invoke(d, "init_default_vault")).vaultRoot;
    // The onboarding dialog locks the sidebar until it is done; these tests start past it.
    valueOf(await invoke(d, "complete_onboarding"));
    await reload();
  });
  afterEach(async () => {
    await app?.quit();
  });

  const exists = async (css) => (await d.findElements(By.css(css))).length > 0;
  const pagesDir = () => join(vault, "velmor_pages");
  const trashDir = () => join(vault, ".app", "trash");
  const jsonFiles = (dir) => (existsSync(dir) ? readdirSync(dir).filter((n) => n.endsWith(".json")) : []);
  const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));
  const pageFile = (id) => readJson(join(pagesDir(), `${id}.json`));
  const rowXPath = (title, extra = "") =>
    `//div[contains(concat(' ', @class, ' '), ' page-row ')${extra}][.//span[contains(@class,'page-title') and normalize-space(.)='${title}']]`;
  const row = (title, extra) => d.findElement(By.xpath(rowXPath(title, extra)));
  const waitRow = (title, extra) => waitFor(async () => (await d.findElements(By.xpath(rowXPath(title, extra))))[0], `row ${title}`);
  const menuItem = (label) =>
    waitFor(async () => (await d.findElements(By.xpath(`//button[@role='menuitem'][.//span[normalize-space(.)='${label}']]`)))[0], `menu item ${label}`);
  const contextMenuOn = async (element) => {
    await d.actions({ async: true }).contextClick(element).perform();
    await waitFor(async () => (await d.findElements(By.css(".context-menu"))).length > 0 && (await d.findElement(By.css(".context-menu")).isDisplayed()), "a placed context menu");
  };
  const closeMenus = () =>
    inPage(d, "document.querySelector('.context-menu-overlay')?.dispatchEvent(new MouseEvent('mousedown', {bubbles: true})); done(true)");
  // Opens the context menu of what `target` finds and picks the item; the list may still be
  // settling after the last change, so a menu of the wrong kind is closed and opened again.
  const choose = (target, label) =>
    waitFor(async () => {
      await closeMenus();
      try {
        await d.actions({ async: true }).contextClick(await target()).perform();
        const item = await waitFor(async () => {
          const found = await d.findElements(By.xpath(`//button[@role='menuitem'][.//span[normalize-space(.)='${label}']]`));
          return found[0] && (await found[0].isDisplayed()) ? found[0] : null;
        }, label, { timeout: 1500 });
        // The menu scales in over 0.14 s; a click during that lands beside the moving item.
        await new Promise((r) => setTimeout(r, 250));
        await item.click();
        return true;
      } catch {
        return false;
      }
    }, `the menu item ${label}`);
  const reload = async () => {
    await d.navigate().refresh();
    await waitFor(() => exists(".sidebar-bottom-status-line"), "the sidebar after reload");
    await waitFor(async () => !(await inPage(d, "done(document.body.innerText.includes('Loading notes…'))")), "the lists");
  };
  const setSettings = async (fields) => {
    await inPage(
      d,
      `const current = JSON.parse(localStorage.getItem("velmor.settings.v1") || "{}");
       localStorage.setItem("velmor.settings.v1", JSON.stringify({ ...current, ...args[0] })); done(true);`,
      fields,
    );
    await reload();
  };
  const startCommandLog = () => inPage(d, "window.__velmorCommandLog = []; done(true);");
  const commandLog = () => inPage(d, "done(window.__velmorCommandLog || [])");
  // Taken once opening animations have finished, so a picture shows what a person looks at.
  const shot = async (name) => {
    if (!SHOTS) return;
    await waitFor(() => d.executeScript("return document.getAnimations().every((a) => a.playState !== 'running')"), "animations to finish");
    writeFileSync(join(SHOTS, `${name}.png`), await takeScreenshot(d), "base64");
  };
  // Clicks what the locator finds, finding it again when a re-render replaced the element.
  const clickOn = (locator, what) =>
    waitFor(async () => {
      try {
        await (await d.findElement(locator)).click();
        return true;
      } catch (error) {
        if (process.env.VELMOR_E2E_DEBUG) console.log("click failed", what, String(error));
        return false;
      }
    }, what);
  const clickMenuItem = async (label) => {
    await new Promise((r) => setTimeout(r, 250));
    return clickOn(By.xpath(`//button[@role='menuitem'][.//span[normalize-space(.)='${label}']]`), `menu item ${label}`);
  };
  // A new note from the New button's menu, as a person makes one; answers its id once the
  // editor shows it.
  const newNoteFromMenu = async () => {
    const before = new Set(jsonFiles(pagesDir()));
    const id = await waitFor(async () => {
      await closeMenus();
      await clickOn(By.css('button[aria-label="New"]'), "the New button");
      await clickMenuItem("Create a new note");
      return waitFor(() => jsonFiles(pagesDir()).find((n) => !before.has(n))?.slice(0, -5), "the new page file", { timeout: 1500 }).catch(() => null);
    }, "a new note");
    await waitFor(async () => (await d.findElements(By.css('h1[data-type="title"]')))[0], "the new page's title");
    await new Promise((r) => setTimeout(r, 300));
    await clickOn(By.css('h1[data-type="title"]'), "the title");
    return id;
  };
  const createPage = async (title) => valueOf(await invoke(d, "create_page", { title })).page;

  it("creates, finds, moves, trashes, restores and purges a page as a person would", async () => {
    // A new page from the New button, with a title and a line.
    const pageId = await newNoteFromMenu();
    await d.actions({ async: true }).sendKeys("Shopping list", Key.ENTER, "eggs and flour").perform();
    await waitFor(() => pageFile(pageId).title === "Shopping list", "the title on disk");
    await waitFor(() => JSON.stringify(pageFile(pageId).content).includes("eggs and flour"), "the line on disk", { timeout: 5000 });
    await waitRow("Shopping list");

    // Found with the search box: the open note's matches, then its page among the results.
    await d.findElement(By.css('button[aria-label="Search"]')).click();
    const field = await d.findElement(By.css("input.sidebar-search"));
    await waitFor(async () => (await d.switchTo().activeElement().getAttribute("class")) === "sidebar-search", "the focused field");
    await field.sendKeys("flour");
    const match = await waitFor(async () => (await d.findElements(By.css(".page-row--search-match .search-snippet-hit")))[0], "an in-note match");
    assert.equal((await match.getText()).toLowerCase(), "flour");
    assert.deepEqual(
      await inPage(d, "done([...document.querySelectorAll('.search-group-label')].map(e => e.textContent))"),
      ["In current note", "Other notes"],
    );
    await shot("search-light");
    await field.sendKeys(Key.ESCAPE);
    await waitFor(async () => !(await exists(".search-results")), "the search to close");

    // A new folder from the New menu, named in place.
    const draft = await waitFor(async () => {
      await closeMenus();
      await clickOn(By.css('button[aria-label="New"]'), "the New button");
      await clickMenuItem("Create a new folder");
      return waitFor(async () => (await d.findElements(By.css('input[aria-label="Folder name"]')))[0], "the folder draft", { timeout: 1500 }).catch(() => null);
    }, "the folder draft");
    await waitFor(async () => (await d.switchTo().activeElement().getAttribute("aria-label")) === "Folder name", "the focused draft");
    await draft.sendKeys("Errands", Key.ENTER);
    const folderRow = await waitRow("Errands", " and contains(@class,'folder-row')");
    const folderId = readdirSync(join(vault, ".app", "folders")).find((n) => readJson(join(vault, ".app", "folders", n)).name === "Errands")?.slice(0, -5);
    assert.ok(folderId);

    // Dragged into the folder; resting on its row opens it.
    await waitFor(() => exists(".folder-row--expanded"), "the new folder to open");
    const pageRow = await row("Shopping list");
    await d
      .actions({ async: true })
      .move({ origin: pageRow })
      .press()
      .move({ origin: pageRow, x: 0, y: 10 })
      .move({ origin: folderRow, x: 10, y: 0, duration: 200 })
      .perform();
    await waitFor(() => exists(".drop-slot"), "the drag to start");
    await d.actions({ async: true }).release().perform();
    await waitFor(() => pageFile(pageId).folderId === folderId, "the page in the folder on disk");
    await waitRow("Shopping list", " and contains(@class,'page-row--nested')");
    assert.deepEqual(readJson(join(vault, ".app", "page-order.json")).folders[folderId], [pageId]);

    // To the trash and back.
    await choose(() => row("Shopping list"), "Move to trash");
    await waitFor(() => jsonFiles(trashDir()).includes(`${pageId}.json`), "the page in the trash");
    await (await row("Trash")).click();
    await waitRow("Shopping list", " and contains(@class,'page-row--nested')");
    await shot("trash-light");
    await startCommandLog();
    await choose(() => waitRow("Shopping list", " and contains(@class,'page-row--nested')"), "Restore");
    // A restore that never lands is told with what was sent and what the program logged.
    await waitFor(() => existsSync(join(pagesDir(), `${pageId}.json`)) && !jsonFiles(trashDir()).length, "the restored page").catch(async (e) => {
      console.log("commands sent:", await commandLog(), "errors logged:", app.log().split("\n").filter((l) => /error/i.test(l)).join("\n"));
      throw e;
    });

    // Emptying the trash asks first while the setting is on.
    await choose(() => waitRow("Shopping list"), "Move to trash");
    await waitFor(() => jsonFiles(trashDir()).length === 1, "the page trashed again");
    await choose(() => row("Trash"), "Empty trash");
    const dialog = await waitFor(async () => (await d.findElements(By.css('.modal--delete-confirm')))[0], "the confirmation");
    assert.equal(
      await inPage(d, "done(document.querySelector('.modal--delete-confirm .modal-body').textContent)"),
      "Empty trash?1 item will be permanently deleted. This action cannot be undone.",
    );
    await shot("dialog-light");
    assert.equal(jsonFiles(trashDir()).length, 1, "nothing deleted before confirming");
    await dialog.findElement(By.xpath(".//button[normalize-space(.)='Empty']")).click();
    await waitFor(() => jsonFiles(trashDir()).length === 0, "the emptied trash");

    // Without the setting the trash empties at once.
    await setSettings({ confirmPermanentDelete: false });
    const other = await createPage("Old draft");
    await reload();
    await choose(() => waitRow("Old draft"), "Move to trash");
    await waitFor(() => jsonFiles(trashDir()).includes(`${other.id}.json`), "the second page trashed");
    await choose(() => row("Trash"), "Empty trash");
    await waitFor(() => jsonFiles(trashDir()).length === 0, "the trash emptied without asking");
    assert.equal(await exists(".modal-overlay"), false);
    await setSettings({ confirmPermanentDelete: true });
  });

  it("dragging A to the slot after B in [A, B, C] stores [B, A, C]", async () => {
    const [c, b, a] = [await createPage("Cc"), await createPage("Bb"), await createPage("Aa")];
    valueOf(await invoke(d, "write_page_order", { order: { root: [a.id, b.id, c.id], folders: {} } }));
    await reload();
    const dragAAfterB = async () => {
      const rowA = await waitRow("Aa");
      const rowB = await row("Bb");
      const { height } = await rowB.getRect();
      await d
        .actions({ async: true })
        .move({ origin: rowA })
        .press()
        .move({ origin: rowA, x: 0, y: 10 })
        .move({ origin: rowB, x: 0, y: Math.floor(height / 2) - 2, duration: 150 })
        .perform();
      await waitFor(() => exists('.drop-slot--active[data-drop-slot="slot:root:2"]'), "the slot after B under the pointer");
      await new Promise((r) => setTimeout(r, 100));
      await d.actions({ async: true }).release().perform();
    };
    const isBAC = () => {
      if (!existsSync(join(vault, ".app", "page-order.json"))) return false;
      const root = readJson(join(vault, ".app", "page-order.json")).root.filter((id) => [a.id, b.id, c.id].includes(id));
      return root.join() === [b.id, a.id, c.id].join();
    };
    // Under WebDriver the drag context now and then misses the synthetic release (the sidebar
    // then clears the drag after its settle delay, and nothing moves): a person would drag again.
    for (let attempt = 0; attempt < 3 && !isBAC(); attempt++) {
      await dragAAfterB();
      await waitFor(isBAC, "the order B, A, C on disk", { timeout: 3000 }).catch(() => false);
    }
    assert.ok(isBAC(), "the order B, A, C on disk");
    for (const p of [a, b, c]) valueOf(await invoke(d, "trash_page", { id: p.id }));
    valueOf(await invoke(d, "empty_trash"));
    await reload();
  });

  it("a double click on Move to trash sends one trash_page", async () => {
    const page = await createPage("Twice");
    await reload();
    await contextMenuOn(await waitRow("Twice"));
    const item = await menuItem("Move to trash");
    // Both clicks must land on the item: wait until the menu is placed and its entrance is over.
    await waitFor(
      () =>
        inPage(
          d,
          `const menu = document.querySelector(".context-menu"); const first = JSON.stringify(menu.getBoundingClientRect());
           await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
           return menu.getAnimations().length === 0 && JSON.stringify(menu.getBoundingClientRect()) === first;`,
        ),
      "a settled menu",
    );
    await startCommandLog();
    await d.actions({ async: true }).doubleClick(item).perform();
    await waitFor(() => jsonFiles(trashDir()).includes(`${page.id}.json`), "the page in the trash");
    await new Promise((r) => setTimeout(r, 400));
    assert.equal((await commandLog()).filter((c) => c === "trash_page").length, 1);
    valueOf(await invoke(d, "empty_trash"));
    await reload();
  });

  it("typing a query sends one search_pages per burst", async () => {
    await createPage("Searchable note");
    await reload();
    await d.findElement(By.css('button[aria-label="Search"]')).click();
    const field = await d.findElement(By.css("input.sidebar-search"));
    await startCommandLog();
    await field.sendKeys("searchable");
    await waitFor(async () => (await d.findElements(By.css(".page-row--search-page")))[0], "a result");
    await new Promise((r) => setTimeout(r, 400));
    assert.deepEqual((await commandLog()).filter((c) => c === "search_pages"), ["search_pages"]);
    await field.sendKeys("zzz");
    await waitFor(async () => (await d.findElements(By.css(".page-list > .empty"))).length > 0, "no results");
    await new Promise((r) => setTimeout(r, 400));
    assert.equal((await commandLog()).filter((c) => c === "search_pages").length, 2);
    await field.sendKeys(Key.ESCAPE);
  });

  it("typing in a page leaves the sidebar's header untouched", async () => {
    await newNoteFromMenu();
    await d.actions({ async: true }).sendKeys("Header watch", Key.ENTER).perform();
    await inPage(
      d,
      `window.__headerMutations = [];
       new MutationObserver((records) => window.__headerMutations.push(...records.map((r) => r.type + " " + (r.attributeName ?? r.target.nodeName))))
         .observe(document.querySelector(".sidebar-header"), { attributes: true, childList: true, subtree: true, characterData: true });
       done(true);`,
    );
    await d.actions({ async: true }).sendKeys("a few words in the body").perform();
    await waitFor(() => inPage(d, "done(document.querySelector('.ProseMirror')?.innerText.includes('in the body'))"), "the typed text");
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await inPage(d, "done(window.__headerMutations)"), []);
  });

  it("a menu opened near the bottom edge opens upward", async () => {
    const list = await d.findElement(By.css(".page-list"));
    const rect = await list.getRect();
    const y = Math.round(rect.y + rect.height - 6);
    const x = Math.round(rect.x + 60);
    await d.actions({ async: true }).move({ x, y }).contextClick().perform();
    const menu = await waitFor(async () => (await d.findElements(By.css(".context-menu")))[0], "the sidebar menu");
    await waitFor(async () => {
      const box = await menu.getRect();
      return box.y + box.height <= y + 1 && box.y < y;
    }, "the menu to sit above the pointer");
    assert.ok(await menuItem("Image health…"));
    await shot("menu-light");
    await d.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
    await inPage(d, "document.querySelector('.context-menu-overlay')?.dispatchEvent(new MouseEvent('mousedown', {bubbles: true})); done(true)");
  });

  it("restores a version from the Version history dialog", async () => {
    const page = { id: await newNoteFromMenu() };
    await d.actions({ async: true }).sendKeys("Versioned", Key.ENTER, "first words").perform();
    await waitFor(() => JSON.stringify(pageFile(page.id).content).includes("first words"), "the first save");
    await d.actions({ async: true }).sendKeys(" and more").perform();
    await waitFor(() => JSON.stringify(pageFile(page.id).content).includes("and more"), "the second save");
    await choose(() => row("Versioned"), "Version history…");
    const dialog = await waitFor(async () => (await d.findElements(By.css(".modal--version-history")))[0], "the dialog");
    await waitFor(async () => (await dialog.findElements(By.css(".version-row"))).length >= 2, "the versions");
    await shot("versions-light");
    const rows = await dialog.findElements(By.css(".version-row"));
    await rows[0].findElement(By.css(".version-restore-btn")).click();
    await waitFor(() => {
      const text = JSON.stringify(pageFile(page.id).content);
      return text.includes("first words") && !text.includes("and more");
    }, "the restored content on disk");
    await waitFor(async () => !(await d.findElement(By.css(".tiptap-content")).getText()).includes("and more"), "the editor showing it");
    await dialog.findElement(By.css('button[aria-label="Close dialog"]')).click();
  });

  it("looks right in the dark", { skip: !SHOTS }, async () => {
    const folder = valueOf(await invoke(d, "create_folder", { name: "Projects" }));
    const inFolder = valueOf(await invoke(d, "create_page", { title: "Roadmap", folderId: folder.id })).page;
    await createPage("Loose note");
    const gone = await createPage("Gone soon");
    valueOf(await invoke(d, "trash_page", { id: gone.id }));
    void inFolder;
    await setSettings({ theme: "light" });
    await (await waitRow("Projects")).click();
    await (await row("Trash")).click();
    await waitRow("Gone soon");
    await shot("folders-light");
    await setSettings({ theme: "dark" });
    await (await waitRow("Projects")).click();
    await (await row("Trash")).click();
    await waitRow("Gone soon");
    await shot("folders-dark");
    await contextMenuOn(await row("Loose note"));
    await (await menuItem("Move to")).click();
    await waitFor(() => exists(".context-menu--submenu"), "the submenu");
    await shot("menu-dark");
    await inPage(d, "document.querySelector('.context-menu-overlay')?.dispatchEvent(new MouseEvent('mousedown', {bubbles: true})); done(true)");
    await choose(() => row("Trash"), "Empty trash");
    await waitFor(() => exists(".modal--delete-confirm"), "the dialog");
    await shot("dialog-dark");
    await setSettings({ theme: "system" });
  });
});
