// What the web view itself spends on a keystroke in a long editable, apart from the editor and
// the program's styles: a plain contenteditable of 10,000 paragraphs beside one of 100, in the
// program's web view with its page hidden and its style sheets off. Run under Xvfb (see
// bench/README.md).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inPage, keepFramesComing, launchVelmor } from "../../tests/e2e/harness.mjs";
import { markOnboarded } from "../../tests/e2e/core-vault.mjs";

const ROUNDS = Number(process.env.VELMOR_BENCH_ROUNDS ?? 3);
const KEYSTROKES = 60;
const SIZES = [100, 10000];

/**
 * Each case builds its host of `n` paragraphs and says what one keystroke does. "el" is the
 * outer element, "last" the last paragraph's text node.
 */
const CASES = {
  "edit at the caret": { editable: "all", key: `last().data += "x"; getSelection().collapse(last(), last().length);` },
  "caret moved, no edit": { editable: "all", key: `getSelection().collapse(last(), last().length - (i % 2));` },
  "edit above the caret": { editable: "all", key: `el.children[5].firstChild.data += "x";` },
  "edit, only the last paragraph editable": { editable: "last", key: `last().data += "x"; getSelection().collapse(last(), last().length);` },
  "edit, nothing editable": { editable: "none", key: `last().data += "x";` },
};

function runCase(driver, { editable, key }, n) {
  return inPage(
    driver,
    `const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
     const root = document.getElementById("root");
     root.style.display = "none";
     for (const sheet of document.styleSheets) sheet.disabled = true;
     const host = document.body.appendChild(document.createElement("div"));
     host.style.cssText = "position:fixed;inset:0;overflow:auto;background:#fff;z-index:1000";
     const el = host.appendChild(document.createElement("div"));
     let html = "";
     for (let i = 0; i < ${n}; i++) html += "<p>Block " + i + ": the quick brown fox jumps over the lazy dog, again and again.</p>";
     el.innerHTML = html;
     if ("${editable}" === "all") el.contentEditable = "true";
     if ("${editable}" === "last") el.lastElementChild.contentEditable = "true";
     const last = () => el.lastElementChild.firstChild;
     host.scrollTop = host.scrollHeight;
     await frame();
     await new Promise((r) => setTimeout(r, 300));
     if ("${editable}" !== "none") {
       getSelection().collapse(last(), last().length);
       (el.isContentEditable ? el : el.lastElementChild).focus();
     }
     await frame();
     const times = [];
     for (let i = 0; i < ${KEYSTROKES}; i++) {
       const t0 = performance.now();
       ${key}
       await frame();
       times.push(performance.now() - t0);
     }
     times.sort((a, b) => a - b);
     host.remove();
     for (const sheet of document.styleSheets) sheet.disabled = false;
     root.style.display = "";
     await frame();
     done({ p50: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)] });`,
  );
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const fmt = (n) => (n >= 100 ? n.toFixed(0) : n.toFixed(1));

const home = mkdtempSync(join(process.env.VELMOR_BENCH_DIR ?? tmpdir(), "velmor-bench-editable-"));
markOnboarded(home);
const app = await launchVelmor({ home });
const results = {};
try {
  await app.driver.manage().setTimeouts({ script: 300000 });
  await keepFramesComing(app.driver);
  for (let round = 0; round < ROUNDS; round++) {
    // Interleaved, so every case sees the same load on a shared machine.
    for (const [name, testCase] of Object.entries(CASES)) {
      for (const n of SIZES) {
        const run = await runCase(app.driver, testCase, n);
        if (run.pageError) throw new Error(`${name} ${n}: ${run.pageError}`);
        ((results[name] ??= {})[n] ??= []).push(run);
      }
    }
  }
} finally {
  await app.quit();
  rmSync(home, { recursive: true, force: true });
}

console.log(`medians of ${ROUNDS} runs of ${KEYSTROKES} keys; key to the next frame, 10,000 paragraphs beside 100 (the editor's target for its own keystroke: 1.5x)`);
for (const [name, bySize] of Object.entries(results)) {
  const p95 = (n) => median(bySize[n].map((run) => run.p95));
  const p50 = (n) => median(bySize[n].map((run) => run.p50));
  console.log(
    `${name.padEnd(40)} p95 ${fmt(p95(10000)).padStart(7)} ms beside ${fmt(p95(100)).padStart(6)} ms  ${(p95(10000) / p95(100)).toFixed(2)}x   (p50 ${fmt(p50(10000))} / ${fmt(p50(100))} ms)`,
  );
}
