// The in-note search on a page of 20,000 paragraphs in the real program: queries typed into the
// sidebar's field with real keys at a person's pace (0 to 300 ms between keys) list the open
// note's matches, as many as the page holds up to the 100 shown, across paragraphs too, and a
// match picked selects its text in the note. How fast is the editor benchmark's to say
// (bench/editor/editor_bench.mjs); here every key must only come through.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { invoke, launchVelmor, openPageRow, pageFile, valueOf, waitFor } from "./harness.mjs";

const PARAGRAPHS = 20000;
const line = (i) => `Paragraph ${i}: the quick brown fox.`;
const PAGE = pageFile(
  "9e4f1a2b-0000-4000-8000-000000020000",
  "Long page",
  Array.from({ length: PARAGRAPHS }, (_, i) => ({ type: "paragraph", content: [{ type: "text", text: line(i + 1) }] })),
);
const LIMIT = 100;

/** How many matches the page holds, as the search counts them (case-insensitive, none overlapping), up to the limit. */
function expectedCount(query) {
  const text = ["Long page", ...Array.from({ length: PARAGRAPHS }, (_, i) => line(i + 1))].join(" ").toLowerCase();
  const needle = query.trim().toLowerCase();
  let count = 0;
  for (let at = text.indexOf(needle); at >= 0 && count < LIMIT; at = text.indexOf(needle, at + needle.length)) count += 1;
  return count;
}

describe("the in-note search on a page of 20,000 paragraphs", () => {
  let app;
  let d;

  before(async () => {
    app = await launchVelmor();
    d = app.driver;
    await d.manage().window().setRect({ width: 1100, height: 760 });
    const vault = valueOf(await invoke(d, "init_default_vault")).vaultRoot;
    valueOf(await invoke(d, "complete_onboarding"));
    writeFileSync(join(vault, "velmor_pages", `${PAGE.id}.json`), JSON.stringify(PAGE));
    await d.get("velmor://localhost/index.html");
    await d.wait(until.elementLocated(By.css(`[data-page-drag-id="${PAGE.id}"]`)), 20000);
    await openPageRow(d, PAGE.id);
    await waitFor(() => d.executeScript(`return document.querySelector(".tiptap-content").childElementCount > ${PARAGRAPHS}`), "the page drawn", { timeout: 120000 });
  });
  after(async () => {
    await app?.quit();
  });

  const shown = () =>
    d.executeScript(`const rows = [...document.querySelectorAll(".page-row--search-match")];
      const empty = [...document.querySelectorAll(".sidebar .empty")].map((e) => e.textContent);
      return { count: rows.length, hits: rows.slice(0, 3).map((r) => r.querySelector(".search-snippet-hit")?.textContent ?? ""),
               value: document.querySelector("input.sidebar-search").value, none: empty.includes("No results.") };`);

  // Each query in its own round: the field emptied, then typed a key at a time, `pause` ms apart.
  const ROUNDS = [
    ["brown fox", 0],
    ["paragraph 1999", 120],
    ["FOX. PARAGRAPH 2000", 60],
    ["zebra", 300],
  ];

  it("lists the right matches for every query typed, at every pace", async () => {
    await d.findElement(By.css('button[aria-label="Search"]')).click();
    const field = await d.findElement(By.css("input.sidebar-search"));
    await waitFor(async () => (await d.switchTo().activeElement().getAttribute("class")) === "sidebar-search", "the focused field");
    for (const [query, pause] of ROUNDS) {
      await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
      const keys = d.actions({ async: true });
      for (const key of query) keys.sendKeys(key).pause(pause);
      await keys.perform();
      const want = expectedCount(query);
      let last = null;
      const got = await waitFor(async () => {
        const now = (last = await shown());
        const settled = want === 0 ? now.none && now.count === 0 : now.count === want && now.hits.every((hit) => hit.toLowerCase() === query.trim().toLowerCase());
        return settled ? now : null;
      }, `${want} matches for "${query}"`, { timeout: 30000 }).catch((error) => {
        throw new Error(`${error.message}; shown: ${JSON.stringify(last)}`);
      });
      assert.equal(got.count, want, query);
    }
  });

  it("a picked match across two paragraphs selects its text in the note", async () => {
    const field = await d.findElement(By.css("input.sidebar-search"));
    await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await d.actions({ async: true }).sendKeys("fox. paragraph 12345:").perform();
    let last = null;
    await waitFor(async () => {
      const now = (last = await shown());
      return now.count === 1 && now.hits[0] === "fox. Paragraph 12345:" ? now : null;
    }, "the one match").catch((error) => {
      throw new Error(`${error.message}; shown: ${JSON.stringify(last)}`);
    });
    await d.findElement(By.css(".page-row--search-match .page-row-main")).click();
    const selected = await waitFor(async () => {
      const text = await d.executeScript(`const e = document.querySelector(".tiptap-content").editor; const { from, to } = e.state.selection; return e.state.doc.textBetween(from, to, " ");`);
      return text || null;
    }, "the selection");
    assert.equal(selected, "fox. Paragraph 12345:");
  });
});
