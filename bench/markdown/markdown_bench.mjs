// The Markdown conversions of the interface, each beside reading and writing the same bytes in
// the same run: importing a 5 MiB Markdown file (`collectMarkdownImages` and `markdownToDocument`), exporting 1,000 pages
// (`serializeJsonToMarkdown` of each page read from its file, the text written to its own
// file), the import and the export of a 1 MiB file beside markdown-it's own parse of the same
// text, and the import of repeated input at 1x and 8x its length (linear work gives 8).
// Run with node from anywhere: node bench/markdown/markdown_bench.mjs
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const ui = resolve(import.meta.dirname, "../../ui");
const { createServer } = await import(pathToFileURL(join(ui, "node_modules/vite/dist/node/index.js")).href);
const server = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });
const { markdownToDocument } = await server.ssrLoadModule("/editor/markdown/markdownToDocument.ts");
const { collectMarkdownImages } = await server.ssrLoadModule("/editor/markdown/markdownImages.ts");
const { serializeJsonToMarkdown } = await server.ssrLoadModule("/editor/markdown/markdownExport.ts");
const { createMarkdownParser } = await server.ssrLoadModule("/editor/markdown/markdownParser.ts");

const dir = mkdtempSync(join(tmpdir(), "velmor-markdown-bench-"));

function median(runs, work) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1];
}

function noteMarkdown(n) {
  return [
    `# Note ${n}`,
    "",
    "## Plans",
    "",
    `The quick brown **fox** jumps over the *lazy* dog, [again](https://example.org/${n}) and <u>again</u>.`,
    "Soft line, then a hard one  ",
    "and `code` after it.",
    "",
    "- [ ] open task",
    "- [x] done task",
    "  - nested item",
    "",
    "3. third",
    "4. fourth",
    "",
    "> quoted text with *emphasis*",
    "",
    "| a | b |",
    "|---|---|",
    "| 1 | 2 |",
    "",
    "```",
    "code block line",
    "```",
    "",
  ].join("\n");
}

function markdownOfSize(bytes) {
  const parts = [];
  let size = 0;
  for (let n = 0; size < bytes; n++) {
    const part = noteMarkdown(n);
    parts.push(part);
    size += Buffer.byteLength(part);
  }
  return parts.join("\n").slice(0, bytes);
}

function pageDocument(n) {
  const text = (t, marks) => (marks ? { type: "text", text: t, marks: marks.map((type) => ({ type })) } : { type: "text", text: t });
  const para = (...content) => ({ type: "paragraph", content });
  const content = [{ type: "title", content: [text(`Note ${n}`)] }, { type: "heading", attrs: { level: 2 }, content: [text("Plans")] }];
  for (let i = 0; i < 12; i++) content.push(para(text("The quick brown "), text("fox", ["bold"]), text(" jumps over the "), text("lazy", ["italic"]), text(" dog, then rests a while.")));
  content.push({ type: "bulletList", content: [1, 2, 3].map((i) => ({ type: "listItem", content: [para(text(`item ${i}`))] })) });
  content.push({ type: "table", content: [0, 1, 2].map((r) => ({ type: "tableRow", content: [0, 1].map((c) => ({ type: r ? "tableCell" : "tableHeader", content: [para(text(`${r}:${c}`))] })) })) });
  return { schemaVersion: 1, id: `page-${n}`, title: `Note ${n}`, folderId: null, createdAt: "", updatedAt: "", content: { type: "doc", content } };
}

try {
  // Import: one 5 MiB file.
  const markdown = markdownOfSize(5 << 20);
  const source = join(dir, "large.md");
  writeFileSync(source, markdown);
  markdownToDocument(markdown, { titleFallback: "large" }); // warm-up
  // What the import does with a file's text: list its images, then convert it.
  const importMs = median(5, () => {
    const text = readFileSync(source, "utf8");
    collectMarkdownImages(text);
    markdownToDocument(text, { titleFallback: "large" });
  });
  const importRefMs = median(5, () => writeFileSync(join(dir, "copy.md"), readFileSync(source, "utf8")));

  // Export: 1,000 page files.
  const pagesDir = join(dir, "pages");
  const outDir = join(dir, "out");
  mkdirSync(pagesDir);
  mkdirSync(outDir);
  for (let n = 0; n < 1000; n++) writeFileSync(join(pagesDir, `${n}.json`), JSON.stringify(pageDocument(n), null, 2));
  const texts = [];
  const exportMs = median(5, () => {
    for (let n = 0; n < 1000; n++) {
      const page = JSON.parse(readFileSync(join(pagesDir, `${n}.json`), "utf8"));
      const text = serializeJsonToMarkdown(page.content, { dropUnderline: true });
      texts[n] = text;
      writeFileSync(join(outDir, `${n}.md`), text);
    }
  });
  const exportRefMs = median(5, () => {
    for (let n = 0; n < 1000; n++) {
      readFileSync(join(pagesDir, `${n}.json`), "utf8");
      writeFileSync(join(outDir, `${n}.md`), texts[n]);
    }
  });

  // One 1 MiB file: import and export, each beside markdown-it parsing the same text.
  const oneMiB = markdownOfSize(1 << 20);
  const parser = createMarkdownParser();
  parser.parse(oneMiB, {}); // warm-up
  const parseMs = median(5, () => parser.parse(oneMiB, {}));
  const oneMiBImportMs = median(5, () => {
    collectMarkdownImages(oneMiB);
    markdownToDocument(oneMiB, { titleFallback: "large" });
  });
  const oneMiBDoc = markdownToDocument(oneMiB, { titleFallback: "large" }).doc;
  serializeJsonToMarkdown(oneMiBDoc, { dropUnderline: true }); // warm-up
  const oneMiBExportMs = median(5, () => serializeJsonToMarkdown(oneMiBDoc, { dropUnderline: true }));

  // Repeated input: the import's time at 8x the length, against 1x.
  const repeated = ["*a **b ", "[a](", "<a ", "> - ", "| a |\n", "![x](y) "].map((piece) => {
    const small = piece.repeat(20000);
    const large = piece.repeat(160000);
    markdownToDocument(small);
    return [piece, median(3, () => markdownToDocument(large)) / median(3, () => markdownToDocument(small))];
  });

  const f = (n) => n.toFixed(1);
  console.log(`import 5 MiB:       ${f(importMs)} ms vs ${f(importRefMs)} ms reading and writing the bytes   ratio ${f(importMs / importRefMs)}`);
  console.log(`import 1 MiB:       ${f(oneMiBImportMs)} ms vs ${f(parseMs)} ms markdown-it parsing it   ratio ${f(oneMiBImportMs / parseMs)}`);
  console.log(`export 1 MiB:       ${f(oneMiBExportMs)} ms vs ${f(parseMs)} ms markdown-it parsing it   ratio ${f(oneMiBExportMs / parseMs)}`);
  console.log(`export 1,000 pages: ${f(exportMs)} ms vs ${f(exportRefMs)} ms reading and writing the bytes   ratio ${f(exportMs / exportRefMs)}`);
  for (const [piece, ratio] of repeated) console.log(`repeated ${JSON.stringify(piece).padEnd(12)} 8x / 1x length: ratio ${f(ratio)} (linear: 8)`);
} finally {
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
