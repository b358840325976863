// The note editor in the real program: a page opens, typing reaches the page file through the
// host, read-only refuses edits, and the editor handle's title and content calls work.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, until } from "selenium-webdriver";
import { inPage, invoke, launchVelmor, post } from "./harness.mjs";

const PAGE_ID = "6f1f4b1e-8a43-4d5e-9a51-3c2a7e0b9d10";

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

describe("editor", () => {
  let app;
  let pagePath;

  before(async () => {
    app = await launchVelmor();
    const root = await invoke(app.driver, "init_default_vault");
    assert.equal(root.ok, true, JSON.stringify(root));
    pagePath = join(root.value.vaultRoot, "velmor_pages", `${PAGE_ID}.json`);
    writeFileSync(pagePath, JSON.stringify(pageFile("Groceries", ["milk"]), null, 2));
    await app.driver.get(`velmor://localhost/index.html?mode=editor&pageId=${PAGE_ID}`);
    await app.driver.wait(until.elementLocated(By.css(".tiptap-content")), 20000);
  });
  after(async () => {
    await app?.quit();
  });

  const storedPage = () => JSON.parse(readFileSync(pagePath, "utf8"));
  const waitForStored = (predicate) =>
    app.driver.wait(async () => {
      try {
        return predicate(storedPage());
      } catch {
        return false;
      }
    }, 10000);

  it("opens the page in the editor", async () => {
    const title = await app.driver.findElement(By.css('h1[data-type="title"]')).getText();
    assert.equal(title, "Groceries");
    const body = await app.driver.findElement(By.css(".tiptap-content")).getText();
    assert.match(body, /milk/);
  });

  it("writes what is typed to the page file", async () => {
    const paragraph = await app.driver.findElement(By.css(".tiptap-content"));
    await paragraph.click();
    await app.driver.executeScript(`document.querySelector(".tiptap-content").editor.commands.focus("end")`);
    await paragraph.sendKeys(" and eggs");
    await waitForStored((page) => JSON.stringify(page.content).includes("milk and eggs"));
    assert.equal(storedPage().title, "Groceries");
  });

  it("keeps typed spaces as spaces, and shows a run of them where the caret is not", async () => {
    const paragraph = await app.driver.findElement(By.css(".tiptap-content"));
    await app.driver.executeScript(`document.querySelector(".tiptap-content").editor.commands.focus("end")`);
    await paragraph.sendKeys("  two ");
    await waitForStored((page) => JSON.stringify(page.content).includes("milk and eggs  two "));
    assert.doesNotMatch(JSON.stringify(storedPage().content), /\u00a0|\\u00a0/);
    // The caret at the title: the paragraph's two spaces are drawn wider than one.
    const widths = await app.driver.executeScript(`
      const editor = document.querySelector(".tiptap-content").editor;
      editor.commands.focus("start");
      const paragraph = document.querySelector(".tiptap-content > p");
      // The spaces alone: between "and" and "eggs", and after "eggs".
      const width = (after, length) => {
        const range = document.createRange();
        const node = paragraph.firstChild;
        const at = node.data.indexOf(after) + after.length;
        range.setStart(node, at);
        range.setEnd(node, at + length);
        return range.getBoundingClientRect().width;
      };
      return { one: width("and", 1), two: width("eggs", 2) };`);
    assert.ok(widths.one > 0 && widths.two > widths.one * 1.5, JSON.stringify(widths));
  });

  it("sets the title and replaces the content through the editor handle", async () => {
    const done = await inPage(
      app.driver,
      `const handle = document.querySelector(".editor-window").pageEditorHandle.current;
       handle.setTitleText("Shopping");
       const replaced = handle.replaceDocumentContent({ type: "doc", content: [
         { type: "title", content: [{ type: "text", text: "Shopping" }] },
         { type: "paragraph", content: [{ type: "text", text: "bread" }] } ] });
       done({ replaced, title: document.querySelector('h1[data-type="title"]').textContent,
              text: document.querySelector(".tiptap-content").textContent });`,
    );
    assert.equal(done.replaced, true);
    assert.equal(done.title, "Shopping");
    assert.match(done.text, /bread/);
    await waitForStored((page) => page.title === "Shopping" && JSON.stringify(page.content).includes("bread"));
  });

  it("refuses edits once the page is read-only", async () => {
    await post(app.driver, { kind: "emit", event: "page-trashed", payload: { pageId: PAGE_ID } });
    await app.driver.wait(until.elementLocated(By.css(".page-editor--read-only")), 5000);
    const editable = await app.driver.findElement(By.css(".tiptap-content")).getAttribute("contenteditable");
    assert.equal(editable, "false");
    const before = await app.driver.findElement(By.css(".tiptap-content")).getText();
    const handleRefused = await app.driver.executeScript(
      `return document.querySelector(".editor-window").pageEditorHandle.current.insertTextAtDocumentEnd("zzz")`,
    );
    assert.equal(handleRefused, false);
    assert.equal(await app.driver.findElement(By.css(".tiptap-content")).getText(), before);
  });
});
