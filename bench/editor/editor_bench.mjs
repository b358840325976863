// Opening, typing in and pasting into a page in the real program beside a bare TipTap editor
// (StarterKit alone) in the same web view, and a 10,000-block page beside a 100-block page, as
// ratios with their targets; then a page of 20,000 paragraphs opened and searched from the
// sidebar's field, each key's longest hold of the main thread beside its 50 ms target.
// Run under Xvfb (see bench/README.md).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inPage, keepFramesComing, launchVelmor } from "../../tests/e2e/harness.mjs";
import { markOnboarded, vaultPagesDir } from "../../tests/e2e/core-vault.mjs";
import { bareEditorScript } from "./bareEditorBundle.mjs";
import { pageContent, pastedParagraphs, starterKitContent } from "./benchDocument.mjs";
import { SEARCH_RUN, longPageContent } from "./inNoteSearch.mjs";

const ROUNDS = Number(process.env.VELMOR_BENCH_ROUNDS ?? 3);
const KEYSTROKES = 100;
const PASTED = 1000;
const SIZES = [100, 10000];
const idOf = (blocks) => `00000000-0000-4000-8000-${String(blocks).padStart(12, "0")}`;
// The page each opening starts from.
const SMALL = { id: idOf(1), blocks: 2 };
// The long page searched in the sidebar, and what is typed there (a key every 150 ms).
const LONG = { id: idOf(20000), paragraphs: 20000 };
const QUERY = process.env.VELMOR_BENCH_SEARCH_QUERY ?? "quick brown fox";
const KEY_PAUSE = 150;
// VELMOR_BENCH_SEARCH_ONLY=1 runs the long page's opening and search alone.
const SEARCH_ONLY = process.env.VELMOR_BENCH_SEARCH_ONLY === "1";
const HOLD_TARGET = 50;

// In the page: the next frame drawn (a task after the frame callbacks, so layout and paint are in).
const FRAME = `const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const turn = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });`;

const KEYS = `const times = [];
  for (let i = 0; i < ${KEYSTROKES}; i++) {
    const t0 = performance.now();
    el.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true, cancelable: true }));
    editor.view.dispatch(editor.state.tr.insertText("x"));
    await frame();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const keys = { p50: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)] };`;

const PASTE = `editor.commands.focus("end");
  const p0 = performance.now();
  editor.view.pasteHTML(arguments[2]);
  await frame();
  paste = performance.now() - p0;
  editor.commands.undo();
  await frame();`;

/** The bare editor: parse the page's text, create the editor, the next frame. */
function bareRun(driver, source, blocks, html) {
  return inPage(
    driver,
    `${FRAME}
     const { Editor, StarterKit } = window.__velmorBareEditor;
     const host = document.body.appendChild(document.createElement("div"));
     host.style.cssText = "position:fixed;inset:0;overflow:auto;background:#fff;z-index:1000";
     const column = host.appendChild(document.createElement("div"));
     column.style.cssText = "max-width:720px;margin:0 auto";
     await frame();
     const t0 = performance.now();
     const editor = new Editor({ element: column, extensions: [StarterKit], content: JSON.parse(arguments[0]) });
     await frame();
     const open = performance.now() - t0;
     if (column.querySelector(".ProseMirror").childElementCount < arguments[1]) throw new Error("bare editor drew too few blocks");
     await new Promise((r) => setTimeout(r, 300));
     const el = editor.view.dom;
     editor.commands.focus("end");
     ${KEYS}
     let paste = null;
     if (arguments[2]) { ${PASTE} }
     editor.destroy();
     host.remove();
     done({ open, ...keys, paste });`,
    source,
    blocks,
    html,
  );
}

/**
 * The program: a fresh window, the page's row pressed, its blocks drawn, the next frame. A reload
 * reopens the page that was open (`reopened`, with its block count), which is waited for first:
 * finishing its drawing is no part of opening the next one. The one-line page is then opened
 * (the time to leave the reopened page), and the measured page is opened from it.
 */
async function appRun(driver, id, blocks, html, reopened) {
  await driver.navigate().refresh();
  await driver.wait(async () => driver.executeScript("return Boolean(window.__VELMOR__) && document.readyState === 'complete'"), 30000);
  await keepFramesComing(driver);
  await driver.executeScript(await bareSource);
  return inPage(
    driver,
    `${FRAME}
     const selector = '[data-page-drag-id="' + arguments[0] + '"] .page-row-main';
     while (!document.querySelector(selector) || document.querySelector(".app-container")?.workspaceControls?.isLoading()) await new Promise((r) => setTimeout(r, 20));
     const editorOf = (page) => document.querySelector('.page-editor[data-page="' + page + '"] .tiptap-content');
     const drawn = async (page, blocks) => {
       let el;
       while (!(el = editorOf(page)) || !el.editor || el.childElementCount < blocks || document.querySelectorAll(".page-editor").length > 1) await turn();
       await frame();
       return el;
     };
     const settle = async () => { await new Promise((r) => setTimeout(r, 500)); await frame(); };
     if (arguments[3]) {
       const until = performance.now() + 120000;
       let open;
       while ((!(open = editorOf(arguments[3].id)) || !open.editor || open.childElementCount < arguments[3].blocks) && performance.now() < until) await new Promise((r) => setTimeout(r, 20));
       await settle();
     }
     // Every opening starts from the one-line page, as the bare editor starts from nothing: taking
     // a long page down is timed on its own.
     let leave = null;
     if (arguments[3]?.id !== arguments[4].id) {
       const l0 = performance.now();
       document.querySelector('[data-page-drag-id="' + arguments[4].id + '"] .page-row-main').click();
       await drawn(arguments[4].id, arguments[4].blocks);
       leave = performance.now() - l0;
       await settle();
     }
     const t0 = performance.now();
     document.querySelector(selector).click();
     const el = await drawn(arguments[0], arguments[1]);
     const open = performance.now() - t0;
     await new Promise((r) => setTimeout(r, 500));
     const editor = el.editor;
     editor.commands.focus("end");
     ${KEYS}
     let paste = null;
     if (arguments[2]) { ${PASTE} }
     done({ open, leave, left: arguments[3]?.blocks ?? 0, ...keys, paste });`,
    id,
    blocks,
    html,
    reopened,
    SMALL,
  );
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const fmt = (n) => (n >= 100 ? n.toFixed(0) : n.toFixed(1));
const bareSource = bareEditorScript();

const home = mkdtempSync(join(process.env.VELMOR_BENCH_DIR ?? tmpdir(), "velmor-bench-editor-"));
markOnboarded(home);
const pagesDir = vaultPagesDir(home);
const sources = {};
for (const blocks of [1, ...SIZES]) {
  const content = pageContent(`Page of ${blocks} blocks`, blocks);
  const id = idOf(blocks);
  const page = { schemaVersion: 1, id, title: `Page of ${blocks} blocks`, folderId: null, createdAt: "2026-01-01T00:00:00+00:00", updatedAt: "2026-01-01T00:00:00+00:00", content };
  writeFileSync(join(pagesDir, `${id}.json`), JSON.stringify(page));
  sources[blocks] = JSON.stringify(starterKitContent(content));
}
const html = pastedParagraphs(PASTED);
const longContent = longPageContent("Page of 20,000 paragraphs", LONG.paragraphs);
const longFile = JSON.stringify({ schemaVersion: 1, id: LONG.id, title: "Page of 20,000 paragraphs", folderId: null, createdAt: "2026-01-01T00:00:00+00:00", updatedAt: "2026-01-01T00:00:00+00:00", content: longContent });
writeFileSync(join(pagesDir, `${LONG.id}.json`), longFile);
const longSource = JSON.stringify(starterKitContent(longContent));

/** A reload, then a page opened and searched (`SEARCH_RUN`): the long one, or the 100-block one as the reference. */
async function searchRun(driver, page, reopened) {
  await driver.navigate().refresh();
  await driver.wait(async () => driver.executeScript("return Boolean(window.__VELMOR__) && document.readyState === 'complete'"), 30000);
  await keepFramesComing(driver);
  await driver.executeScript(await bareSource);
  return inPage(driver, SEARCH_RUN, page.id, page.blocks, SMALL, QUERY, KEY_PAUSE, reopened);
}

const app = await launchVelmor({ home });
const results = { bare: { 100: [], 10000: [], 20000: [] }, app: { 100: [], 10000: [] }, search: [], searchSmall: [] };
try {
  await app.driver.manage().setTimeouts({ script: 900000 });
  let reopened = null;
  for (let round = 0; round < ROUNDS; round++) {
    for (const blocks of SEARCH_ONLY ? [] : SIZES) {
      const pasteHtml = blocks === 100 ? html : null;
      // Interleaved, so both sides see the same load on a shared machine.
      results.app[blocks].push(await appRun(app.driver, idOf(blocks), blocks + 1, pasteHtml, reopened));
      reopened = { id: idOf(blocks), blocks: blocks + 1 };
      results.bare[blocks].push(await bareRun(app.driver, sources[blocks], blocks + 1, pasteHtml));
    }
    results.search.push(await searchRun(app.driver, { id: LONG.id, blocks: LONG.paragraphs + 1 }, reopened));
    reopened = { id: LONG.id, blocks: LONG.paragraphs + 1 };
    results.searchSmall.push(await searchRun(app.driver, { id: idOf(100), blocks: 101 }, reopened));
    reopened = { id: idOf(100), blocks: 101 };
    results.bare[20000].push(await bareRun(app.driver, longSource, LONG.paragraphs + 1, null));
  }
} finally {
  await app.quit();
  rmSync(home, { recursive: true, force: true });
}

for (const side of ["app", "bare"]) for (const blocks of SIZES) for (const run of results[side][blocks]) if (run.pageError) throw new Error(`${side} ${blocks}: ${run.pageError}`);
for (const run of [...results.search, ...results.searchSmall, ...results.bare[20000]]) if (run.pageError) throw new Error(`20,000 paragraphs: ${run.pageError}`);
const pick = (side, blocks, key) => median(results[side][blocks].map((run) => run[key]));
const line = (label, value, reference, target) =>
  console.log(`${label.padEnd(34)} ${fmt(value).padStart(8)} ms  beside ${fmt(reference).padStart(8)} ms   ${(value / reference).toFixed(2)}x   ${target === "-" ? "" : `(target <= ${target}x)`}`);
console.log(`medians of ${ROUNDS} runs; the reference is a bare TipTap editor with StarterKit in the same web view`);
if (!SEARCH_ONLY) {
line("open 100 blocks vs bare", pick("app", 100, "open"), pick("bare", 100, "open"), 1.5);
line("open 10,000 blocks vs bare", pick("app", 10000, "open"), pick("bare", 10000, "open"), 1.5);
line("keystroke p95 10,000 vs 100 blocks", pick("app", 10000, "p95"), pick("app", 100, "p95"), 1.5);
line("paste 1,000 paragraphs vs bare", pick("app", 100, "paste"), pick("bare", 100, "paste"), 1.5);
// Taking the long page down as the one-line page opens: no part of either opening, since the bare
// editor has nothing to take down; timed on its own.
const leaves = SIZES.flatMap((blocks) => results.app[blocks]).filter((run) => run.left === 10001).map((run) => run.leave);
if (leaves.length) console.log(`  leaving the 10,000-block page for a one-line page: ${fmt(median(leaves))} ms (median of ${leaves.length})`);
// The bare editor's own growth: how much of the keystroke's cost at 10,000 blocks is the web view's.
line("  keystroke p95 10,000 vs bare's", pick("app", 10000, "p95"), pick("bare", 10000, "p95"), "-");
line("  bare keystroke p95 10,000 vs 100", pick("bare", 10000, "p95"), pick("bare", 100, "p95"), "-");
console.log(`(keystroke p50: ${fmt(pick("app", 100, "p50"))} ms at 100 blocks, ${fmt(pick("app", 10000, "p50"))} ms at 10,000; bare p95 ${fmt(pick("bare", 100, "p95"))} / ${fmt(pick("bare", 10000, "p95"))} ms)`);
}

// The long page and its in-note search: the opening beside the bare editor's, and per key of the
// search field (the open note's matches painted), the main thread's longest hold beside 50 ms,
// with the same search on the 100-block page as the reference (the sidebar's own drawing).
const keysOf = (runs) => runs.flatMap((run) => run.keys);
const percentile = (values, share) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * share))];
const spread = (runs, key) => {
  const values = keysOf(runs).map((k) => k[key]);
  return { p50: percentile(values, 0.5), p95: percentile(values, 0.95), max: Math.max(...values) };
};
const long = { hold: spread(results.search, "hold"), painted: spread(results.search, "painted") };
const small = { hold: spread(results.searchSmall, "hold"), painted: spread(results.searchSmall, "painted") };
const keys = keysOf(results.search);
console.log(`page of 20,000 paragraphs (${(Buffer.byteLength(longFile) / 1e6).toFixed(1)} MB), query "${QUERY}" typed a key every ${KEY_PAUSE} ms:`);
line("open 20,000 paragraphs vs bare", median(results.search.map((run) => run.open)), median(results.bare[20000].map((run) => run.open)), "-");
console.log(`search key: longest main-thread hold    p50 ${fmt(long.hold.p50).padStart(7)} ms  p95 ${fmt(long.hold.p95).padStart(7)} ms  max ${fmt(long.hold.max).padStart(7)} ms   (target <= ${HOLD_TARGET} ms)`);
console.log(`  the same at 100 blocks                p50 ${fmt(small.hold.p50).padStart(7)} ms  p95 ${fmt(small.hold.p95).padStart(7)} ms  max ${fmt(small.hold.max).padStart(7)} ms   p95 ratio ${(long.hold.p95 / small.hold.p95).toFixed(2)}x`);
console.log(`search key: to the matches painted      p50 ${fmt(long.painted.p50).padStart(7)} ms  p95 ${fmt(long.painted.p95).padStart(7)} ms  (100 blocks: ${fmt(small.painted.p50)} / ${fmt(small.painted.p95)} ms; ${keys.length} keys, ${keys[0]?.matches ?? 0} matches listed for the first)`);
