// An image a Markdown file refers to by a web address stays its Markdown text in the page, and
// is exported as the image again, also after the page was changed in an editor window (the main
// window then shows the saved page in place) and then in the main window.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { handleOf, invoke, launchVelmor, shell, valueOf, waitFor } from "./harness.mjs";

const IMAGE = "![remote](https://example.com/a.png)";

describe("an image kept as its Markdown text", () => {
  let app;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "velmor-markdown-image-text-"));
    app = await launchVelmor();
    valueOf(await invoke(app.driver, "init_default_vault"));
    valueOf(await invoke(app.driver, "complete_onboarding"));
    await app.driver.get("velmor://localhost/index.html");
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".app-container"))`), "the workspace");
  });
  after(async () => {
    await app?.quit();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  const d = () => app.driver;
  const call = (op, args = {}) => shell(app.driver, op, args).then(valueOf);
  const stored = async (id) => JSON.stringify(valueOf(await invoke(d(), "read_page", { id })).page.content);

  it("is exported as the image after edits in an editor window and then in the main window", async () => {
    const file = join(dir, "Links.md");
    writeFileSync(file, `# Links\n\nfirst line\n\n${IMAGE}\n`);
    await call("automation.script_dialogs", { answers: [[file]] });
    await call("automation.choose_menu_item", { path: ["File", "Import Markdown…"] });
    const id = await waitFor(async () => valueOf(await invoke(d(), "list_pages")).pages.find((p) => p.title === "Links")?.id, "the imported page");
    const mainEditor = `.page-editor[data-page="${id}"] .tiptap-content`;
    await waitFor(() => d().executeScript(`return Boolean(document.querySelector(arguments[0])?.editor)`, mainEditor), "the page open");

    // Changed in an editor window: typed at the end of the first line, with real keys.
    const row = await waitFor(async () => (await d().findElements(By.css(`[data-page-drag-id="${id}"] .page-row-main`)))[0], "the page's row");
    await d().actions().contextClick(row).perform();
    const item = await d().wait(until.elementLocated(By.xpath("//*[normalize-space(text())='Open in new window']")), 5000);
    await d().executeScript("arguments[0].closest('button, [role=menuitem]').click()", item);
    const main = await d().getWindowHandle();
    await d().switchTo().window(await handleOf(d(), `editor-${id}`));
    await d().actions().clear();
    const line = await waitFor(async () => (await d().findElements(By.xpath("//p[normalize-space(.)='first line']")))[0], "the editor window's first line");
    await d().actions().move({ origin: line }).click().pause(120).sendKeys(Key.END, " window").perform();
    await waitFor(async () => (await stored(id)).includes("first line window"), "the editor window's save");

    // The main window shows the saved page in place; then a change there.
    await d().switchTo().window(main);
    await waitFor(() => d().executeScript(`return document.querySelector(arguments[0]).textContent.includes("first line window")`, mainEditor), "the main window updated");
    const mainLine = await d().findElement(By.css(`${mainEditor} p`));
    await d().actions().move({ origin: mainLine }).click().pause(150).sendKeys(Key.END, " main").perform();
    await waitFor(async () => (await stored(id)).includes("first line window main"), "the main window's save");

    const exported = join(dir, "out.md");
    await call("automation.script_dialogs", { answers: [exported] });
    await call("automation.choose_menu_item", { path: ["File", "Export Note as Markdown…"] });
    await waitFor(() => existsSync(exported), "the exported file");
    const text = readFileSync(exported, "utf8");
    assert.ok(text.includes(IMAGE), text);
    assert.ok(!text.includes("\\["), text);
    await call("automation.request_close", { label: `editor-${id}` });
  });
});
