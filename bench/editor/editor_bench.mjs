// Opening a large page and typing in it, measured in the real program: a 10,000-block page beside
// a 100-block page, as ratios. Run under Xvfb (see bench/README.md).
import { writeFileSync } from "node:fs";
import { join } from "node:path";
// selenium-webdriver is installed with the end-to-end tests.
import { By, until } from "../../tests/e2e/node_modules/selenium-webdriver/index.js";
import { inPage, invoke, launchVelmor } from "../../tests/e2e/harness.mjs";

const KEYSTROKES = 40;

function generatedPage(id, blocks) {
  const content = [{ type: "title", content: [{ type: "text", text: `Page of ${blocks} blocks` }] }];
  for (let i = 0; i < blocks; i++) {
    const text = `Paragraph ${i}: the quick brown fox jumps over the lazy dog, again and again.`;
    content.push(i % 10 === 0 ? { type: "heading", attrs: { level: 2 }, content: [{ type: "text", text }] } : { type: "paragraph", content: [{ type: "text", text }] });
  }
  return { schemaVersion: 1, id, title: `Page of ${blocks} blocks`, folderId: null, createdAt: "2026-01-01T00:00:00+00:00", updatedAt: "2026-01-01T00:00:00+00:00", content: { type: "doc", content } };
}

async function measure(app, vaultPages, blocks) {
  const id = `00000000-0000-4000-8000-${String(blocks).padStart(12, "0")}`;
  writeFileSync(join(vaultPages, `${id}.json`), JSON.stringify(generatedPage(id, blocks)));
  const started = Date.now();
  await app.driver.get(`velmor://localhost/index.html?mode=editor&pageId=${id}`);
  await app.driver.wait(until.elementLocated(By.css(".tiptap-content")), 120000);
  await app.driver.wait(async () => (await app.driver.executeScript(`return document.querySelectorAll(".tiptap-content > *").length`)) >= blocks, 120000);
  const openMs = Date.now() - started;
  // Each keystroke is a real key event dispatched into the page; timed inside the page from the
  // keydown to the next frame after the editor's update.
  const perKey = await inPage(
    app.driver,
    `const el = document.querySelector(".tiptap-content");
     el.editor.commands.focus("end");
     const times = [];
     for (let i = 0; i < ${KEYSTROKES}; i++) {
       const t0 = performance.now();
       const event = new KeyboardEvent("keydown", { key: "x", bubbles: true, cancelable: true });
       el.dispatchEvent(event);
       el.editor.view.dispatch(el.editor.state.tr.insertText("x"));
       await new Promise((r) => requestAnimationFrame(() => r()));
       times.push(performance.now() - t0);
     }
     times.sort((a, b) => a - b);
     done({ median: times[times.length >> 1], p90: times[Math.floor(times.length * 0.9)] });`,
  );
  return { openMs, ...perKey };
}

const app = await launchVelmor();
try {
  const root = await invoke(app.driver, "init_default_vault");
  const vaultPages = join(root.value.vaultRoot, "velmor_pages");
  const small = await measure(app, vaultPages, 100);
  const large = await measure(app, vaultPages, 10000);
  const fmt = (n) => n.toFixed(1);
  console.log(`open 100 blocks:      ${fmt(small.openMs)} ms`);
  console.log(`open 10,000 blocks:   ${fmt(large.openMs)} ms   ratio ${fmt(large.openMs / small.openMs)}x`);
  console.log(`keystroke 100 blocks: median ${fmt(small.median)} ms, p90 ${fmt(small.p90)} ms`);
  console.log(`keystroke 10,000:     median ${fmt(large.median)} ms, p90 ${fmt(large.p90)} ms   ratio ${fmt(large.median / small.median)}x`);
} finally {
  await app.quit();
}
