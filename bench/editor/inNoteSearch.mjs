// The in-note search on a long page, for editor_bench.mjs: the page opened from a one-line page,
// then a query typed into the sidebar's search field one key at a time, each key timed until the
// open note's matches for it are painted, with the longest the page's main thread was held
// (the widest gap between two animation frames) while it was handled.

/** A page of `count` paragraphs, about 85 bytes of stored text each (1.7 MB at 20,000). */
export function longPageContent(title, count) {
  const content = [{ type: "title", content: [{ type: "text", text: title }] }];
  for (let i = 1; i <= count; i++) {
    content.push({ type: "paragraph", content: [{ type: "text", text: `Line ${i}: the quick brown fox jumps.` }] });
  }
  return { type: "doc", content };
}

/**
 * In the page (through `inPage`), after a reload: waits for the page the reload reopened
 * (`arguments[5]`, {id, blocks} or null), opens `arguments[0]` (blocks `arguments[1]`) from the
 * one-line page `arguments[2]`, then types `arguments[3]` into the search field with
 * `arguments[4]` ms between keys. Answers {open, keys: [{key, painted, hold, matches}]}.
 */
export const SEARCH_RUN = `
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const turn = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
  const [pageId, blocks, small, query, pause, reopened] = args;
  const rowOf = (id) => document.querySelector('[data-page-drag-id="' + id + '"] .page-row-main');
  while (!rowOf(pageId) || !rowOf(small.id) || document.querySelector(".app-container")?.workspaceControls?.isLoading()) await new Promise((r) => setTimeout(r, 20));
  const editorOf = (id) => document.querySelector('.page-editor[data-page="' + id + '"] .tiptap-content');
  const drawn = async (id, count) => {
    let el;
    while (!(el = editorOf(id)) || !el.editor || el.childElementCount < count || document.querySelectorAll(".page-editor").length > 1) await turn();
    await frame();
  };
  const settle = async () => { await new Promise((r) => setTimeout(r, 500)); await frame(); };
  if (reopened) {
    const until = performance.now() + 120000;
    let el;
    while ((!(el = editorOf(reopened.id)) || !el.editor || el.childElementCount < reopened.blocks) && performance.now() < until) await new Promise((r) => setTimeout(r, 20));
    await settle();
  }
  if (!editorOf(small.id)) {
    rowOf(small.id).click();
    await drawn(small.id, small.blocks);
    await settle();
  }
  const t0 = performance.now();
  rowOf(pageId).click();
  await drawn(pageId, blocks);
  const open = performance.now() - t0;
  await settle();

  for (let i = 0; i < 20 && !document.querySelector(".sidebar-header--search-open"); i++) {
    document.querySelector('button[aria-label="Search"]').click();
    await frame(); await frame();
  }
  const input = document.querySelector("input.sidebar-search");
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  // The widest gap between animation frames while a key is handled.
  let last = performance.now();
  let hold = 0;
  let watching = true;
  const watch = (now) => { hold = Math.max(hold, now - last); last = now; if (watching) requestAnimationFrame(watch); };
  requestAnimationFrame(watch);
  const shownFor = (text) => {
    const hits = document.querySelectorAll(".page-row--search-match .search-snippet-hit");
    return hits.length > 0 && hits[0].textContent.toLowerCase() === text.toLowerCase() ? hits.length : 0;
  };
  const keys = [];
  for (let i = 1; i <= query.length; i++) {
    const text = query.slice(0, i);
    await frame();
    last = performance.now();
    hold = 0;
    const k0 = performance.now();
    setValue.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    let matches = 0;
    const giveUp = k0 + 600000;
    while (!(matches = shownFor(text.trim())) && performance.now() < giveUp) await new Promise((r) => setTimeout(r, 1));
    await frame();
    keys.push({ key: text, painted: performance.now() - k0, hold, matches });
    await new Promise((r) => setTimeout(r, pause));
  }
  watching = false;
  document.querySelector('button[aria-label="Close search"]').click();
  await frame();
  done({ open, keys });`;
