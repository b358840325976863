// The sidebar at scale, in the real program: drag start latency and frame times while dragging
// with N/2 rows beside 100 rows, and search typing to results painted with N pages beside 100
// pages, as ratios. Run under Xvfb (see bench/README.md).
//
// Usage: node bench/sidebar/sidebar_bench.mjs [pages]   (N, default 10000)
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { inPage, invoke, launchVelmor } from "../../tests/e2e/harness.mjs";

function writeVault(pagesDir, count) {
  mkdirSync(pagesDir, { recursive: true });
  for (let i = 0; i < count; i++) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    const title = `Note ${i}`;
    const words = i % 50 === 0 ? "the needle is here" : "nothing to see";
    const stamp = new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString().replace(".000Z", "+00:00");
    const page = {
      schemaVersion: 1,
      id,
      title,
      folderId: null,
      createdAt: stamp,
      updatedAt: stamp,
      content: { type: "doc", content: [{ type: "title", content: [{ type: "text", text: title }] }, { type: "paragraph", content: [{ type: "text", text: `Body of ${title}: ${words}.` }] }] },
    };
    writeFileSync(join(pagesDir, `${id}.json`), JSON.stringify(page));
  }
}

async function launchWith(count) {
  const app = await launchVelmor();
  const root = (await invoke(app.driver, "init_default_vault")).value.vaultRoot;
  await invoke(app.driver, "complete_onboarding");
  writeVault(join(root, "velmor_pages"), count);
  await app.driver.manage().window().setRect({ width: 1100, height: 800 });
  await app.driver.navigate().refresh();
  await app.driver.wait(async () => inPage(app.driver, "done(document.querySelectorAll('.page-row-main').length > 0)"), 120000);
  await app.driver.wait(async () => !(await inPage(app.driver, "done(document.body.innerText.includes('Loading notes…'))")), 120000);
  // The start-up work after the list shows (title hydration, the integrity scan 5 s later) is
  // not what a drag costs; it is let finish first.
  await new Promise((r) => setTimeout(r, 6000));
  return app;
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};

/** Drag the first row down the list with synthetic pointer events, one move per frame. */
async function measureDrag(app) {
  return inPage(
    app.driver,
    `const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
     const row = document.querySelector("[data-page-drag-id]");
     const rect = row.getBoundingClientRect();
     const x = rect.left + 40, y = rect.top + rect.height / 2;
     const fire = (target, type, px, py) => target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: px, clientY: py }));
     // The reference: frames of the same page with nothing happening.
     const idle = [];
     let before = await frame();
     for (let i = 0; i < 30; i++) { const now = await frame(); idle.push(now - before); before = now; }
     fire(row, "pointerdown", x, y);
     const t0 = performance.now();
     fire(document, "pointermove", x, y + 6);
     fire(document, "pointermove", x, y + 8);
     while (!document.querySelector(".drag-overlay-row")) await frame();
     const committedMs = performance.now() - t0;
     const startMs = (await frame()) - t0;
     const times = [];
     let last = performance.now();
     for (let i = 0; i < 90; i++) {
       fire(document, "pointermove", x, y + 10 + (i % 45) * 12);
       const now = await frame();
       times.push(now - last);
       last = now;
     }
     fire(document, "keydown", x, y);
     document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
     fire(document, "pointerup", x, y + 10);
     await frame();
     done({ startMs, committedMs, times, idle });`,
  );
}

/** Types a query into the search field and waits for the results to be painted. */
async function measureSearch(app, query) {
  return inPage(
    app.driver,
    `const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
     // dnd-kit swallows clicks for 50 ms after a drop, so a click right after the last drag
     // can be lost: click until the field is open.
     for (let i = 0; i < 20 && !document.querySelector(".sidebar-header--search-open"); i++) {
       document.querySelector('button[aria-label="Search"]').click();
       await frame(); await frame();
     }
     const input = document.querySelector("input.sidebar-search");
     const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
     const query = args[0];
     let t0 = 0;
     for (let i = 1; i <= query.length; i++) {
       setValue.call(input, query.slice(0, i));
       input.dispatchEvent(new Event("input", { bubbles: true }));
       t0 = performance.now();
       await new Promise((r) => setTimeout(r, 30));
     }
     const giveUp = performance.now() + 10000;
     while (!document.querySelector(".page-row--search-page")) {
       if (performance.now() > giveUp) {
         done({ stuck: { open: Boolean(document.querySelector(".sidebar-header--search-open")), value: input.value } });
         return;
       }
       await new Promise((r) => setTimeout(r, 5));
     }
     const painted = (await frame()) - t0;
     const rows = document.querySelectorAll(".page-row--search-page").length;
     document.querySelector('button[aria-label="Close search"]').click();
     await frame();
     done({ painted, rows });`,
    query,
  );
}

const fmt = (n) => n.toFixed(1);
const N = Number(process.argv[2] ?? 10000);
const HALF = Math.floor(N / 2);
const count = (n) => n.toLocaleString("en-US");
const results = {};
for (const pages of [100, HALF, N]) {
  const app = await launchWith(pages);
  try {
    // The median drag start of three drags; the frame times of the last.
    let drag = null;
    if (pages <= HALF) {
      const starts = [];
      const commits = [];
      for (let i = 0; i < 3; i++) {
        drag = await measureDrag(app);
        starts.push(drag.startMs);
        commits.push(drag.committedMs);
      }
      drag.startMs = percentile(starts, 0.5);
      drag.committedMs = percentile(commits, 0.5);
    }
    const searches = [];
    for (let i = 0; i < 3; i++) {
      const searched = await measureSearch(app, "needle");
      if (searched.stuck) throw new Error(`no search results painted: ${JSON.stringify(searched.stuck)}`);
      searches.push(searched.painted);
    }
    results[pages] = {
      dragStart: drag?.startMs,
      dragCommitted: drag?.committedMs,
      frameMedian: drag ? percentile(drag.times, 0.5) : undefined,
      frameP95: drag ? percentile(drag.times, 0.95) : undefined,
      idleMedian: drag ? percentile(drag.idle, 0.5) : undefined,
      search: percentile(searches, 0.5),
    };
    const rowsDrawn = await inPage(app.driver, "done(document.querySelectorAll('.tree-item').length)");
    results[pages].rowsDrawn = rowsDrawn;
  } finally {
    await app.quit();
  }
}
const s = results[100];
const m = results[HALF];
const l = results[N];
console.log(`rows drawn: ${s.rowsDrawn} of 100, ${m.rowsDrawn} of ${count(HALF)}, ${l.rowsDrawn} of ${count(N)}`);
// The overlay in the page, then its first frame: under a software renderer the first frames of a
// new compositing layer can take far longer than the page's own work.
console.log(`drag start 100 rows:    overlay in the page ${fmt(s.dragCommitted)} ms, painted ${fmt(s.dragStart)} ms`);
console.log(`drag start ${count(HALF)} rows:  overlay in the page ${fmt(m.dragCommitted)} ms, painted ${fmt(m.dragStart)} ms   ratio ${fmt(m.dragCommitted / s.dragCommitted)}x in the page`);
console.log(`idle frame (reference): median ${fmt(s.idleMedian)} ms at 100 rows, ${fmt(m.idleMedian)} ms at ${count(HALF)} rows`);
console.log(`drag frame 100 rows:    median ${fmt(s.frameMedian)} ms, p95 ${fmt(s.frameP95)} ms`);
console.log(`drag frame ${count(HALF)} rows:  median ${fmt(m.frameMedian)} ms, p95 ${fmt(m.frameP95)} ms   ratio ${fmt(m.frameP95 / s.frameP95)}x (60 fps = 16.7 ms)`);
console.log(`search to painted 100 pages:    ${fmt(s.search)} ms (200 ms of it is the typing pause)`);
console.log(`search to painted ${count(N)} pages: ${fmt(l.search)} ms   ratio ${fmt(l.search / s.search)}x`);
