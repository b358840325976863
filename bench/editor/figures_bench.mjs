// Opening a page holding 50 figures beside the same page with the figures taken out, in the real
// program: the text's first paint must not wait for the pictures (target: at most 1.2x), and the
// time until every picture shows is reported. Run under Xvfb (see bench/README.md).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { choose, inPage, invoke, launchVelmor, openPageRow, pageFile, runProgram, valueOf, waitFor } from "../../tests/e2e/harness.mjs";

const FIGURES = 50;
const LARGE = 10; // big enough that the editor shows a smaller preview
const ROUNDS = 21; // opens of each page: a loaded machine moves single opens by tens of milliseconds

const WITH = "00000000-0000-4000-8000-00000000f150";
const WITHOUT = "00000000-0000-4000-8000-00000000f100";
const OTHER = "00000000-0000-4000-8000-00000000f000";

const para = (i) => ({ type: "paragraph", content: [{ type: "text", text: `Paragraph ${i}: the quick brown fox jumps over the lazy dog.` }] });

async function images(dir) {
  const paths = [];
  for (let i = 0; i < FIGURES; i++) {
    const path = join(dir, `image-${i}.${i % 2 ? "png" : "jpg"}`);
    const [w, h] = i < LARGE ? [2400, 1600] : [640 + i, 480];
    const made = await runProgram("vips", ["gaussnoise", path, String(w), String(h)]);
    if (made.code !== 0) throw new Error(made.stderr);
    paths.push(path);
  }
  return paths;
}

/** Opens the page from the list; answers ms to the last paragraph painted and to every picture shown. */
function timeOpen(driver, id, figures) {
  return inPage(
    driver,
    `const [id, figures] = args;
     const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
     const t0 = performance.now();
     document.querySelector('[data-page-drag-id="' + id + '"] .page-row-main').click();
     let text = null;
     for (;;) {
       await frame();
       const root = document.querySelector('.page-editor[data-page="' + id + '"] .tiptap-content');
       if (!root) continue;
       // Painted in the frame after the one that found it in the document.
       if (text === null && root.textContent.includes("Paragraph 99:")) {
         await frame();
         text = performance.now() - t0;
       }
       const imgs = root.querySelectorAll("img.image-figure-img");
       const shown = [...imgs].filter((img) => img.complete && img.naturalWidth > 0).length;
       if (text !== null && shown >= figures) return done({ text, all: performance.now() - t0 });
       if (performance.now() - t0 > 60000) return done({ text, all: null, shown });
     }`,
    id,
    figures,
  );
}

/** Opens the small page and waits until it is drawn and the page before it is gone: that work is no part of the next opening. */
async function openOther(driver) {
  await openPageRow(driver, OTHER);
  await inPage(
    driver,
    `const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
     while (!document.querySelector('.page-editor[data-page="' + arguments[0] + '"] .tiptap-content') || document.querySelectorAll(".page-editor").length > 1) await frame();
     await frame();
     await new Promise((r) => setTimeout(r, 300));
     await frame();
     done(true);`,
    OTHER,
  );
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

const dir = mkdtempSync(join(tmpdir(), "velmor-figures-bench-"));
const app = await launchVelmor();
try {
  const vault = valueOf(await invoke(app.driver, "init_default_vault")).vaultRoot;
  valueOf(await invoke(app.driver, "complete_onboarding"));
  const paths = await images(dir);
  await choose(app.driver, paths, { multiple: true });
  const assets = valueOf(await invoke(app.driver, "import_image_paths", { paths }));
  // Previews are made in the background: wait until every large one can be given.
  await waitFor(async () => {
    for (const a of assets.slice(0, LARGE)) {
      if (!(await invoke(app.driver, "asset_path", { assetId: a.assetId, ext: a.ext, preferPreview: true })).ok) return false;
    }
    return true;
  }, "the previews", { timeout: 120000 });
  const withFigures = [];
  const withoutFigures = [];
  for (let i = 0; i < 100; i++) {
    withFigures.push(para(i));
    withoutFigures.push(para(i));
    if (i % 2 === 1) {
      const a = assets[(i - 1) / 2];
      withFigures.push({
        type: "imageFigure",
        attrs: { assetId: a.assetId, ext: a.ext, mime: a.mime, naturalWidth: a.width, naturalHeight: a.height, widthPct: 60 },
        content: [{ type: "figcaption", content: [{ type: "text", text: `Figure ${(i - 1) / 2}` }] }],
      });
    }
  }
  const pages = join(vault, "velmor_pages");
  writeFileSync(join(pages, `${WITH}.json`), JSON.stringify(pageFile(WITH, "With figures", withFigures)));
  writeFileSync(join(pages, `${WITHOUT}.json`), JSON.stringify(pageFile(WITHOUT, "Without figures", withoutFigures)));
  writeFileSync(join(pages, `${OTHER}.json`), JSON.stringify(pageFile(OTHER, "Other", [para(0)])));
  await app.driver.get("velmor://localhost/index.html");
  await waitFor(() => app.driver.executeScript("return document.querySelectorAll('[data-page-drag-id]').length === 3"), "the page list");

  const runs = { with: [], without: [], all: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const [id, figures, key] of [[WITHOUT, 0, "without"], [WITH, FIGURES, "with"]]) {
      await openOther(app.driver);
      const result = await timeOpen(app.driver, id, figures);
      runs[key].push(result.text);
      if (figures) runs.all.push(result.all ?? Number.NaN);
    }
  }
  const fmt = (n) => n.toFixed(1);
  const without = median(runs.without);
  const withText = median(runs.with);
  console.log(`text painted, 100 paragraphs:             ${fmt(without)} ms`);
  console.log(`text painted, same with ${FIGURES} figures:       ${fmt(withText)} ms   ratio ${(withText / without).toFixed(2)}x (target <= 1.2x)`);
  console.log(`every picture shown (${LARGE} through previews): ${fmt(median(runs.all))} ms`);
} finally {
  await app.quit();
  rmSync(dir, { recursive: true, force: true });
}
