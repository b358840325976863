import { describe, expect, it } from "vitest";
import * as exportModule from "../../editor/markdown/markdownExport";
import {
  bundleExport,
  bundleExportStatusMessage,
  exportImageRefs,
  finishMarkdownText,
  singleExportStatusMessage,
  singlePageExport,
  singlePageFileName,
  withMarkdownExtension,
  type ExportPage,
} from "./exportPlan";
import { importFallbackTitle, importImageFiles, importSummaryMessage } from "./importPlan";

// The fixture vault and the export it must give, read at build time.
const pageFiles = import.meta.glob<string>("../../../tests/fixtures/markdown-export/vault/velmor_pages/*.json", { eager: true, query: "?raw", import: "default" });
const folderFiles = import.meta.glob<string>("../../../tests/fixtures/markdown-export/vault/.app/folders/*.json", { eager: true, query: "?raw", import: "default" });
const GOLDEN = "../../../tests/fixtures/markdown-export/golden/";
const goldenFiles = import.meta.glob<string>("../../../tests/fixtures/markdown-export/golden/**/*.md", { eager: true, query: "?raw", import: "default" });

describe("the export of the fixture vault", () => {
  const pages: ExportPage[] = Object.keys(pageFiles)
    .sort()
    .map((path) => JSON.parse(pageFiles[path]));
  const folders = Object.values(folderFiles).map((text) => JSON.parse(text));
  const { files, assets } = bundleExport(exportModule, pages, folders);
  const golden = Object.entries(goldenFiles).map(([path, text]) => [path.slice(GOLDEN.length), text] as const);

  it("writes one file per page, named and placed as the golden tree", () => {
    expect(golden.length).toBe(6);
    expect(files.map((file) => file.relativePath).sort()).toEqual(golden.map(([name]) => name).sort());
  });

  it.each(golden)("%s matches its golden file", (name, text) => {
    expect(files.find((file) => file.relativePath === name)?.content).toBe(text);
  });

  it("lists each image once, the missing one included", () => {
    expect(assets).toEqual([
      { assetId: "82a863b49326dda66ddebb1e9822598c95d60a07792cdc9c07b0f1e196f8ee49", ext: "png" },
      { assetId: "f9e7f0ef61215868f01c7322d8e8a6cb9092c7fb414bfa924ed03a4e6e6dc793", ext: "jpg" },
      { assetId: "b68565cf5699273f6a21847b3fe44726374cbd6c3bfdc829527f1db2a0504341", ext: "png" },
    ]);
  });

  it("names a page of a folder the list lacks after the word Folder", () => {
    const [file] = bundleExport(exportModule, [{ id: "12345678-aaaa", title: "T", folderId: "87654321-bbbb", content: null }], []).files;
    expect(file.relativePath).toBe("Folder (87654321)/T (12345678).md");
    expect(file.content).toBe("");
  });
});

describe("a single page", () => {
  it("links its images beside the file and lists them trimmed and once", () => {
    const content = {
      type: "doc",
      content: [
        { type: "title", content: [{ type: "text", text: "Pic" }] },
        { type: "imageFigure", attrs: { assetId: "abc", ext: "JPEG" }, content: [{ type: "figcaption" }] },
        { type: "imageFigure", attrs: { assetId: " abc ", ext: "jpg" }, content: [{ type: "figcaption" }] },
        { type: "paragraph", content: [{ type: "text", text: "u", marks: [{ type: "underline" }] }] },
      ],
    };
    expect(singlePageExport(exportModule, content)).toEqual({
      text: "# Pic\n\n![](assets/abc.jpg)\n\n![](assets/abc.jpg)\n\nu\n",
      assets: [{ assetId: "abc", ext: "jpg" }],
    });
  });

  it.each([
    ["a/b: c?", "a-b-c-.md"],
    ["", "Untitled.md"],
    ["...", "Untitled.md"],
    ["Plans", "Plans.md"],
  ])("offers %j as %j", (title, name) => {
    expect(singlePageFileName(title)).toBe(name);
  });

  it.each([
    ["/x/notes.txt", "/x/notes.txt.md"],
    ["/x/notes", "/x/notes.md"],
    ["/x/notes.MD", "/x/notes.MD"],
    ["/x/.md", "/x/.md.md"],
  ])("saves %j as %j", (chosen, path) => {
    expect(withMarkdownExtension(chosen)).toBe(path);
  });
});

describe("texts", () => {
  it("ends non-empty Markdown with one line feed", () => {
    expect(finishMarkdownText("  # T \n\n")).toBe("# T\n");
    expect(finishMarkdownText(" \n ")).toBe("");
  });

  it("drops empty image references", () => {
    expect(exportImageRefs([{ assetId: "  ", ext: "png" }, { assetId: "a", ext: " " as "png" }])).toEqual([]);
  });

  it.each([
    [null, "Markdown export complete"],
    [{ copied: 2, skipped: 0, overwritten: 0, missing: 0 }, "Markdown export complete, 2 assets copied"],
    [{ copied: 2, skipped: 0, overwritten: 1, missing: 3 }, "Markdown export complete, 2 assets copied, 1 assets overwritten, 3 assets missing"],
  ])("single export status %#", (assets, message) => {
    expect(singleExportStatusMessage(assets)).toBe(message);
  });

  it.each([
    [{ written: 3, skipped: 0, overwritten: 0 }, { copied: 0, skipped: 0, overwritten: 0, missing: 0 }, "Export complete (E): 3 .md written, 0 assets copied."],
    [
      { written: 3, skipped: 2, overwritten: 1 },
      { copied: 1, skipped: 4, overwritten: 5, missing: 6 },
      "Export complete (E): 3 .md written, 1 .md overwritten, 2 .md skipped, 1 assets copied, 5 assets overwritten, 4 assets skipped, 6 assets missing.",
    ],
  ])("bundle export status %#", (files, assets, message) => {
    expect(bundleExportStatusMessage("E", files, assets)).toBe(message);
  });

  it.each([
    [1, 0, 0, "Imported 1 note."],
    [2, 1, 0, "Imported 2 notes. 1 file failed."],
    [1, 2, 1, "Imported 1 note. 2 files failed. 1 image could not be imported."],
    [3, 0, 4, "Imported 3 notes. 4 images could not be imported."],
  ])("import summary %#", (imported, failed, unresolved, message) => {
    expect(importSummaryMessage(imported, failed, unresolved)).toBe(message);
  });

  it.each([
    ["/n/Trip.md", "Trip"],
    ["/n/Trip.MarkDown", "Trip"],
    ["/n/Trip.txt", "Trip.txt"],
    ["/n/ .md", "Untitled"],
    ["/n/a.md.md", "a.md"],
  ])("the fallback title of %j is %j", (path, title) => {
    expect(importFallbackTitle(path)).toBe(title);
  });
});

describe("image files of an import", () => {
  it("keeps the first path of each key and skips remote sources", () => {
    const markdown = "![a](img/a.png?x) ![b](<img/a.png>) ![c](https://x.org/c.png) ![d](/abs/d.png) ![e](my%20e.png)";
    expect([...importImageFiles("/notes/n.md", markdown)]).toEqual([
      ["img/a.png", "/notes/img/a.png"],
      ["/abs/d.png", "/abs/d.png"],
      ["my%20e.png", "/notes/my e.png"],
    ]);
  });
});
