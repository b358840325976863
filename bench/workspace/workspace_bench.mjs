// The workspace in the real program: time from launch to the page list painted with 0, N/10 and
// N pages (each vault with N/10 trashed pages and 20 versions each for N/20 pages) beside
// reading every page, trash and version file once, and keystroke-to-paint latency in the title
// of an open page with N/2 pages beside 10 pages. Run under Xvfb (see bench/README.md).
//
// Usage: node bench/workspace/workspace_bench.mjs [pages]   (default 10000)
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inPage, launchVelmor } from "../../tests/e2e/harness.mjs";
import { markOnboarded, writeTrashAndVersions, writeVault } from "../../tests/e2e/core-vault.mjs";

const KEYSTROKES = 120;
const benchRoot = process.env.VELMOR_BENCH_DIR ?? tmpdir();

const PAGES = Number(process.argv[2] ?? 10000);

/** A vault of `pages` pages; with `upkeep`, also the trash and versions a start-up reads. */
function freshHome(pages, upkeep = false) {
  const home = mkdtempSync(join(benchRoot, "velmor-bench-ws-"));
  const dir = writeVault(home, pages);
  const dirs = [dir];
  if (upkeep) {
    const { trashDir, versionDirs } = writeTrashAndVersions(home, { active: pages, trashed: Math.floor(pages / 10), versioned: Math.floor(pages / 20) });
    dirs.push(trashDir, ...versionDirs);
  }
  markOnboarded(home);
  return { home, dirs };
}

/** Reads every file of the directories once, the raw cost of the start's disk work. */
function readAll(dirs) {
  const started = performance.now();
  let bytes = 0;
  for (const dir of dirs) for (const name of readdirSync(dir)) bytes += readFileSync(join(dir, name)).length;
  return { ms: performance.now() - started, bytes };
}

async function launchToList(pages) {
  const { home, dirs } = freshHome(pages, true);
  readAll(dirs); // the launch finds the files in the page cache, as the reference does
  const raw = readAll(dirs);
  const launchedAt = Date.now();
  const app = await launchVelmor({ home });
  await app.driver.manage().setTimeouts({ script: 600000 });
  try {
    const paintedAt = await inPage(
      app.driver,
      `const want = arguments[0];
       const controls = () => document.querySelector(".app-container")?.workspaceControls;
       const ready = () => controls() && !controls().isLoading() && controls().pageCount() === want &&
         (want === 0 || Boolean(document.querySelector("[data-page-drag-id] .page-row")));
       while (!ready()) await new Promise((r) => setTimeout(r, 5));
       await new Promise((r) => requestAnimationFrame(() => r()));
       done(performance.timeOrigin + performance.now());`,
      pages,
    );
    return { ms: paintedAt - launchedAt, rawMs: raw.ms, bytes: raw.bytes };
  } finally {
    await app.quit();
    rmSync(home, { recursive: true, force: true });
  }
}

async function keystrokes(pages) {
  const { home } = freshHome(pages);
  const app = await launchVelmor({ home });
  await app.driver.manage().setTimeouts({ script: 600000 });
  try {
    return await inPage(
      app.driver,
      `const want = arguments[0];
       while (document.querySelector(".app-container")?.workspaceControls?.pageCount() !== want || !document.querySelector("[data-page-drag-id] .page-row-main"))
         await new Promise((r) => setTimeout(r, 20));
       document.querySelector("[data-page-drag-id] .page-row-main").click();
       let el;
       while (!(el = document.querySelector(".tiptap-content"))?.editor) await new Promise((r) => setTimeout(r, 20));
       await new Promise((r) => setTimeout(r, 300));
       const editor = el.editor;
       // In the title: the worst case, each key renames the page in the list.
       editor.commands.setTextSelection(2);
       const times = [];
       for (let i = 0; i < ${KEYSTROKES}; i++) {
         const t0 = performance.now();
         el.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true, cancelable: true }));
         editor.view.dispatch(editor.state.tr.insertText("x"));
         await new Promise((r) => requestAnimationFrame(() => r()));
         times.push(performance.now() - t0);
       }
       times.sort((a, b) => a - b);
       done({ p50: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)] });`,
      pages,
    );
  } finally {
    await app.quit();
    rmSync(home, { recursive: true, force: true });
  }
}

const fmt = (n) => n.toFixed(1);
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

/** Five rounds of one launch each, interleaved so the machine's load weighs on every size alike;
 * medians: a launch is a noisy figure. */
async function launches(sizes) {
  const runs = sizes.map(() => []);
  for (let round = 0; round < 5; round++) for (const [i, pages] of sizes.entries()) runs[i].push(await launchToList(pages));
  return runs.map((r) => ({ ms: median(r.map((x) => x.ms)), rawMs: median(r.map((x) => x.rawMs)) }));
}

const count = (n) => n.toLocaleString("en-US");
const tenth = Math.floor(PAGES / 10);
const half = Math.floor(PAGES / 2);
const vaultOf = (n) => `${count(n)} pages, ${count(Math.floor(n / 10))} trashed, ${count(Math.floor(n / 20))} x 20 versions`;
const [empty, small, large] = await launches([0, tenth, PAGES]);
console.log(`launch to list painted, empty vault: ${fmt(empty.ms)} ms (the start cost every user pays)`);
console.log(`launch to list painted, ${vaultOf(tenth)}: ${fmt(small.ms)} ms; raw read of those files ${fmt(small.rawMs)} ms`);
console.log(`launch to list painted, ${vaultOf(PAGES)}: ${fmt(large.ms)} ms; raw read of those files ${fmt(large.rawMs)} ms`);
console.log(
  `${count(PAGES)} minus 0 pages: ${fmt(large.ms - empty.ms)} ms = ${fmt((large.ms - empty.ms) / large.rawMs)}x the raw read (target <= 2x)`,
);
const few = await keystrokes(10);
const many = await keystrokes(half);
console.log(`keystroke to paint, 10 pages:    p50 ${fmt(few.p50)} ms, p95 ${fmt(few.p95)} ms`);
console.log(`keystroke to paint, ${count(half)} pages: p50 ${fmt(many.p50)} ms, p95 ${fmt(many.p95)} ms`);
console.log(`p95 ratio ${count(half)} / 10 pages: ${fmt(many.p95 / few.p95)}x (target <= 1.2x)`);
