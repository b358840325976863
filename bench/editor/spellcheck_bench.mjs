// Spell checking in the real program, on a page of 10,000 words: keystroke-to-paint latency with
// checking on beside off (p50 and p95, as a ratio), and the time to check the whole page once
// beside one plain pass over the page's words. Run under Xvfb (see bench/README.md).
import { writeFileSync } from "node:fs";
import { join } from "node:path";
// selenium-webdriver is installed with the end-to-end tests.
import { By, until } from "../../tests/e2e/node_modules/selenium-webdriver/index.js";
import { inPage, invoke, launchVelmor } from "../../tests/e2e/harness.mjs";

const WORDS = 10000;
const KEYSTROKES = 80;
const PAGE_ID = "00000000-0000-4000-8000-0000000a11ce";
const VOCABULARY = "the quick brown fox jumps over lazy dog while seventeen careful writers gather notes about gardens rivers and mountians".split(" ");

function generatedPage() {
  const content = [{ type: "title", content: [{ type: "text", text: "Ten thousand words" }] }];
  for (let word = 0, block = 0; word < WORDS; block += 1) {
    const words = [];
    for (let i = 0; i < 20 && word < WORDS; i += 1, word += 1) words.push(VOCABULARY[(word * 7 + block) % VOCABULARY.length]);
    content.push({ type: "paragraph", content: [{ type: "text", text: `${words.join(" ")}.` }] });
  }
  return { schemaVersion: 1, id: PAGE_ID, title: "Ten thousand words", folderId: null, createdAt: "2026-01-01T00:00:00+00:00", updatedAt: "2026-01-01T00:00:00+00:00", content: { type: "doc", content } };
}

async function openWith(app, spellcheckEnabled) {
  await app.driver.executeScript(`localStorage.setItem("velmor.settings.v1", JSON.stringify({ spellcheckEnabled: ${spellcheckEnabled} }))`);
  await app.driver.get(`velmor://localhost/index.html?mode=editor&pageId=${PAGE_ID}`);
  await app.driver.wait(until.elementLocated(By.css(".tiptap-content")), 120000);
  await app.driver.wait(async () => (await app.driver.executeScript(`return document.querySelectorAll(".tiptap-content > p").length`)) >= WORDS / 20, 120000);
  if (spellcheckEnabled) {
    await app.driver.wait(async () => (await app.driver.executeScript(`return document.querySelectorAll(".spell-error").length`)) > 0, 120000);
  }
}

// Keystrokes land at uneven intervals, so checks (200 ms after the last change) fall between and
// among them; each is timed from the key event to the next frame after the editor's update.
async function keystrokes(app) {
  return inPage(
    app.driver,
    `const el = document.querySelector(".tiptap-content");
     el.editor.commands.focus("end");
     const times = [];
     let seed = 7;
     const gap = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % 320; };
     for (let i = 0; i < ${KEYSTROKES}; i++) {
       await new Promise((r) => setTimeout(r, gap()));
       const t0 = performance.now();
       el.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true, cancelable: true }));
       el.editor.view.dispatch(el.editor.state.tr.insertText(i % 6 === 5 ? " " : "x"));
       await new Promise((r) => requestAnimationFrame(() => r()));
       times.push(performance.now() - t0);
     }
     times.sort((a, b) => a - b);
     done({ p50: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)] });`,
  );
}

// The first check after opening the page, with no word known yet (each check is recorded in the
// page's performance timeline). The reference is one plain pass over the page's words.
async function wholePageCheck(app) {
  return inPage(
    app.driver,
    `const el = document.querySelector(".tiptap-content");
     while (performance.getEntriesByName("velmor:spellcheck").length === 0) await new Promise((r) => setTimeout(r, 5));
     const check = performance.getEntriesByName("velmor:spellcheck")[0].duration;
     const t1 = performance.now();
     let count = 0;
     el.editor.state.doc.descendants((node) => { if (node.isText) count += node.text.split(/\\s+/).filter(Boolean).length; });
     const reference = performance.now() - t1;
     done({ check, reference, count });`,
  );
}

const app = await launchVelmor();
try {
  const root = await invoke(app.driver, "init_default_vault");
  writeFileSync(join(root.value.vaultRoot, "velmor_pages", `${PAGE_ID}.json`), JSON.stringify(generatedPage()));
  await openWith(app, false);
  const off = await keystrokes(app);
  await openWith(app, true);
  const check = await wholePageCheck(app);
  const on = await keystrokes(app);
  const fmt = (n) => n.toFixed(1);
  console.log(`keystroke, spell check off: p50 ${fmt(off.p50)} ms, p95 ${fmt(off.p95)} ms`);
  console.log(`keystroke, spell check on:  p50 ${fmt(on.p50)} ms, p95 ${fmt(on.p95)} ms   p95 ratio ${fmt(on.p95 / off.p95)}x (target <= 1.1x)`);
  console.log(`whole-page check of ${check.count} words: ${fmt(check.check)} ms; one pass over the words: ${fmt(check.reference)} ms   ratio ${fmt(check.check / Math.max(check.reference, 0.1))}x`);
} finally {
  await app.quit();
}
