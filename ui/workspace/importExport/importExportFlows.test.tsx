import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ShellMessage } from "../../shell/bridge";
import { installTestBridge } from "../../shell/testBridge";
import { useExportState } from "./useExportState";
import { EXPORT_READ_CONCURRENCY, useMarkdownExport, type UseMarkdownExportOptions } from "./useMarkdownExport";
import { useMarkdownImport, type UseMarkdownImportOptions } from "./useMarkdownImport";

type Handler = (args: Record<string, unknown>) => unknown;

/** A host answering commands and shell operations from handlers; a handler may throw to reject. */
function installHost(commands: Record<string, Handler>, shell: Record<string, Handler> = {}) {
  const calls: Array<{ name: string; args: Record<string, unknown> }> = [];
  const bridge = installTestBridge(async (message: ShellMessage) => {
    if (message.kind !== "invoke" && message.kind !== "shell") return { ok: true, value: null };
    const name = message.kind === "invoke" ? message.command : message.op;
    calls.push({ name, args: message.args });
    const handler = (message.kind === "invoke" ? commands : shell)[name];
    if (!handler) return { ok: false, error: `command ${name} not found` };
    try {
      return { ok: true, value: (await handler(message.args)) ?? null };
    } catch (error) {
      return { ok: false, error };
    }
  });
  return {
    calls,
    named: (name: string) => calls.filter((call) => call.name === name).map((call) => call.args),
    remove: bridge.remove,
  };
}

afterEach(() => {
  delete window.__VELMOR__;
});

const doc = (title: string, ...blocks: unknown[]) => ({ type: "doc", content: [{ type: "title", content: [{ type: "text", text: title }] }, ...blocks] });
const figure = (assetId: string, ext: string) => ({ type: "imageFigure", attrs: { assetId, ext }, content: [{ type: "figcaption" }] });
const pageFile = (id: string, title: string, content: unknown, folderId: string | null = null) => ({
  schemaVersion: 1,
  id,
  title,
  folderId,
  createdAt: "2025-01-01T00:00:00+00:00",
  updatedAt: "2025-01-01T00:00:00+00:00",
  content,
});

function renderExport(overrides: Partial<UseMarkdownExportOptions> = {}) {
  const base = {
    hasVault: true,
    pages: [],
    folders: [],
    currentPageRef: { current: null },
    currentPageSourceRef: { current: null },
    isDirtyRef: { current: false },
    saveNow: vi.fn(async () => {}),
    overwriteExisting: false,
    markVaultReconnect: vi.fn(),
    setSaveStatus: vi.fn(),
    setSaveError: vi.fn(),
    ...overrides,
  };
  const { result } = renderHook(() => {
    const exportState = useExportState();
    return { exportState, ...useMarkdownExport({ ...base, exportState } as UseMarkdownExportOptions) };
  });
  return { result, options: base };
}

describe("exporting one page", () => {
  const stored = pageFile("p1", "Trip: plan", doc("Trip: plan", figure("abc", "JPEG"), figure("abc", "jpg")));

  it("writes the file with .md added, then its images beside it", async () => {
    const host = installHost(
      {
        read_page: () => ({ page: stored, etag: "e1" }),
        export_single_file: () => null,
        export_markdown_assets: () => ({ copied: 1, skipped: 0, overwritten: 0, missing: 0 }),
      },
      { "dialog.save": () => "/home/u/out/notes.txt" },
    );
    const { result } = renderExport();
    await act(() => result.current.handleExportPageMarkdown("p1"));
    expect(host.named("dialog.save")).toEqual([{ title: "Export as Markdown", defaultPath: "Trip-plan.md", filters: [{ name: "Markdown", extensions: ["md"] }] }]);
    expect(host.named("export_single_file")).toEqual([{ req: { filePath: "/home/u/out/notes.txt.md", content: "# Trip: plan\n\n![](assets/abc.jpg)\n\n![](assets/abc.jpg)\n" } }]);
    expect(host.named("export_markdown_assets")).toEqual([{ req: { targetDir: "/home/u/out", assets: [{ assetId: "abc", ext: "jpg" }], overwriteMode: "overwrite" } }]);
    expect(result.current.exportState.exportMarkdownStatus).toEqual({ kind: "success", message: "Markdown export complete, 1 assets copied" });
    expect(result.current.exportState.isExportingMarkdown).toBe(false);
  });

  it("does nothing more when the dialog is cancelled, and copies no images for a page without any", async () => {
    const host = installHost({ read_page: () => ({ page: pageFile("p1", "T", doc("T")), etag: "e" }), export_single_file: () => null }, { "dialog.save": () => null });
    const { result } = renderExport();
    await act(() => result.current.handleExportPageMarkdown("p1"));
    expect(host.named("export_single_file")).toEqual([]);
    expect(result.current.exportState.exportMarkdownStatus).toBeNull();
  });

  it("stops when the open page's changes cannot be saved", async () => {
    const host = installHost({}, {});
    const { result, options } = renderExport({
      currentPageRef: { current: pageFile("p1", "T", doc("T")) },
      currentPageSourceRef: { current: "active" },
      isDirtyRef: { current: true },
    });
    await act(() => result.current.handleExportPageMarkdown("p1"));
    expect(options.saveNow).toHaveBeenCalledTimes(1);
    expect(host.calls).toEqual([]);
    expect(result.current.exportState.exportMarkdownStatus).toEqual({ kind: "error", message: "Save changes before exporting." });
  });

  it("reports a failure and runs one export at a time", async () => {
    let finishRead: (() => void) | null = null;
    const host = installHost({
      read_page: () => new Promise((_, reject) => (finishRead = () => reject({ code: "NotFound", message: "Page not found", details: null }))),
    });
    const { result, options } = renderExport();
    let first: Promise<void> = Promise.resolve();
    await act(async () => {
      first = result.current.handleExportPageMarkdown("p1");
      await Promise.resolve();
    });
    await act(() => result.current.handleExportAllMarkdown());
    await act(() => result.current.handleExportPageMarkdown("p2"));
    await act(async () => {
      finishRead!();
      await first;
    });
    expect(host.named("read_page")).toEqual([{ id: "p1" }]);
    expect(result.current.exportState.exportMarkdownStatus).toEqual({ kind: "error", message: "Export failed: Page not found" });
    expect(options.setSaveStatus).toHaveBeenCalledWith("error");
    expect(options.setSaveError).toHaveBeenCalledWith("Page not found");
    expect(options.markVaultReconnect).toHaveBeenCalledWith({ code: "NotFound", message: "Page not found", details: null });
  });
});

describe("exporting every page", () => {
  it("reports a vault without pages", async () => {
    const host = installHost({});
    const { result } = renderExport({ pages: [] });
    await act(() => result.current.handleExportAllMarkdown());
    expect(host.calls).toEqual([]);
    expect(result.current.exportState.exportMarkdownStatus).toEqual({ kind: "error", message: "No active notes to export." });
  });

  it("reads the pages a few at a time, uses the open page as edited, and writes one bundle", async () => {
    const summaries = Array.from({ length: 30 }, (_, i) => ({ id: `${String(i).padStart(8, "0")}-rest`, title: `Page ${i}`, folderId: i === 1 ? "f0000000-x" : null }));
    let pending = 0;
    let mostPending = 0;
    const host = installHost(
      {
        read_page: async ({ id }) => {
          pending += 1;
          mostPending = Math.max(mostPending, pending);
          await new Promise((resolve) => setTimeout(resolve, 1));
          pending -= 1;
          const summary = summaries.find((s) => s.id === id)!;
          return { page: pageFile(summary.id, summary.title, doc(summary.title, figure("shared", "png")), summary.folderId), etag: "e" };
        },
        export_markdown_bundle: () => ({ written: 30, skipped: 0, overwritten: 0 }),
        export_markdown_assets: () => ({ copied: 1, skipped: 0, overwritten: 0, missing: 0 }),
      },
      { "dialog.open": () => "/out" },
    );
    const open = pageFile(summaries[2].id, "Edited", doc("Edited in memory"));
    const { result } = renderExport({
      pages: summaries,
      folders: [{ id: "f0000000-x", name: "Work: notes" }],
      currentPageRef: { current: open },
      currentPageSourceRef: { current: "active" },
      overwriteExisting: true,
    });
    await act(() => result.current.handleExportAllMarkdown());

    expect(mostPending).toBeLessThanOrEqual(EXPORT_READ_CONCURRENCY);
    expect(mostPending).toBeGreaterThan(1);
    expect(host.named("read_page")).toHaveLength(29);
    const [bundle] = host.named("export_markdown_bundle") as Array<{ req: { targetDir: string; bundleDirName: string; files: Array<{ relativePath: string; content: string }>; overwriteMode: string } }>;
    expect(bundle.req.targetDir).toBe("/out");
    expect(bundle.req.bundleDirName).toMatch(/^Velmor Export \d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}-\d{3}$/);
    expect(bundle.req.overwriteMode).toBe("overwrite");
    expect(bundle.req.files.map((f) => f.relativePath).slice(0, 3)).toEqual(["Page 0 (00000000).md", "Work notes (f0000000)/Page 1 (00000001).md", "Edited (00000002).md"]);
    expect(bundle.req.files[1].content).toBe("# Page 1\n\n![](../assets/shared.png)\n");
    expect(bundle.req.files[2].content).toBe("# Edited in memory\n");
    expect(host.named("export_markdown_assets")).toEqual([
      { req: { targetDir: "/out", bundleDirName: bundle.req.bundleDirName, assets: [{ assetId: "shared", ext: "png" }], overwriteMode: "overwrite" } },
    ]);
    expect(result.current.exportState.exportMarkdownStatus).toEqual({ kind: "success", message: `Export complete (${bundle.req.bundleDirName}): 30 .md written, 1 assets copied.` });
  });

  it("does nothing when no folder is chosen", async () => {
    const host = installHost({}, { "dialog.open": () => null });
    const { result } = renderExport({ pages: [{ id: "p1", title: "T" }] });
    await act(() => result.current.handleExportAllMarkdown());
    expect(host.calls.map((c) => c.name)).toEqual(["dialog.open"]);
    expect(result.current.exportState.exportMarkdownStatus).toBeNull();
  });
});

function renderImport(overrides: Partial<UseMarkdownImportOptions> = {}) {
  const options = {
    hasVault: true,
    isDirtyRef: { current: false },
    saveNow: vi.fn(async () => {}),
    closeRowMenu: vi.fn(),
    markVaultReconnect: vi.fn(),
    showTransientEditorError: vi.fn(),
    openImportedPage: vi.fn(),
    pendingCreatedPageIdRef: { current: null },
    setSearch: vi.fn(),
    refreshLists: vi.fn(async () => {}),
    sanitizePageForWrite: (page: unknown) => page,
    icloudSyncEnabledRef: { current: false },
    recentLocalWriteAtRef: { current: new Map<string, number>() },
    ...overrides,
  };
  const { result } = renderHook(() => useMarkdownImport(options as UseMarkdownImportOptions));
  return { result, options };
}

describe("importing Markdown files", () => {
  const files: Record<string, string> = {
    "/notes/Trip.md": "# Trip\n\n![](img/red.png)\n\n![remote](https://x.org/a.png)\n",
    "/notes/broken.md": "",
    "/notes/sub/Ideas.markdown": "Some ideas\n\n![](../img/red.png)\n\n![](missing.png)\n",
  };
  const texts: Handler = ({ path }) => {
    if (path === "/notes/broken.md") throw { code: "InvalidFormat", message: "File is not UTF-8", details: null };
    return files[path as string];
  };
  let created = 0;
  const commands = (images: Handler | null): Record<string, Handler> => ({
    read_import_text_file: texts,
    ...(images ? { import_image_paths: images } : {}),
    create_page: ({ title }) => ({ page: pageFile(`page-${++created}`, title as string, doc("")), etag: `c${created}` }),
    write_page: ({ req }) => ({ etag: `w-${(req as { page: { id: string } }).page.id}`, updatedAt: "2025-02-02T00:00:00+00:00" }),
  });

  it("creates a page per readable file, imports each image file once and sums up what failed", async () => {
    const host = installHost(
      commands(({ paths }) => ((paths as string[])[0] === "/notes/img/red.png" ? [{ assetId: "red", ext: "png", mime: "image/png", width: 4, height: 3 }] : [])),
      { "dialog.open": () => Object.keys(files) },
    );
    const { result, options } = renderImport();
    await act(() => result.current.handleImportMarkdown());

    expect(host.named("dialog.open")).toEqual([{ title: "Import Markdown", multiple: true, filters: [{ name: "Markdown", extensions: ["md", "markdown"] }] }]);
    expect(host.named("import_image_paths")).toEqual([{ paths: ["/notes/img/red.png"] }, { paths: ["/notes/sub/missing.png"] }]);
    expect(host.named("create_page")).toEqual([{ title: "Trip" }, { title: "Ideas" }]);
    const writes = host.named("write_page") as Array<{ req: { page: { title: string; folderId: null; content: { content: Array<{ type: string; attrs?: Record<string, unknown> }> } }; expectedEtag: string } }>;
    expect(writes.map((w) => [w.req.page.title, w.req.page.folderId, w.req.expectedEtag])).toEqual([
      ["Trip", null, "c1"],
      ["Ideas", null, "c2"],
    ]);
    const tripBlocks = writes[0].req.page.content.content;
    expect(tripBlocks[1]).toMatchObject({ type: "imageFigure", attrs: { assetId: "red", ext: "png", mime: "image/png", naturalWidth: 4, naturalHeight: 3 } });
    expect(tripBlocks[2]).toMatchObject({ type: "paragraph", content: [{ text: "![remote](https://x.org/a.png)" }] });

    expect(options.openImportedPage).toHaveBeenCalledTimes(1);
    expect(options.openImportedPage).toHaveBeenCalledWith(expect.objectContaining({ id: "page-1", title: "Trip" }), "w-page-1");
    expect(options.setSearch).toHaveBeenCalledWith("");
    expect(options.refreshLists).toHaveBeenCalled();
    expect(options.markVaultReconnect).toHaveBeenCalledWith({ code: "InvalidFormat", message: "File is not UTF-8", details: null });
    expect(options.showTransientEditorError).toHaveBeenCalledWith("Imported 2 notes. 1 file failed. 2 images could not be imported.");
  });

  it("counts every image as not imported while the image store cannot take them", async () => {
    installHost(commands(null), { "dialog.open": () => ["/notes/Trip.md"] });
    const { result, options } = renderImport();
    await act(() => result.current.handleImportMarkdown());
    expect(options.showTransientEditorError).toHaveBeenCalledWith("Imported 1 note. 2 images could not be imported.");
  });

  it("leaves no empty page behind when the page cannot be written", async () => {
    const pages = new Set<string>();
    const host = installHost(
      {
        ...commands(() => [{ assetId: "red", ext: "png", mime: "image/png" }]),
        create_page: ({ title }) => {
          const id = `page-${++created}`;
          pages.add(id);
          return { page: pageFile(id, title as string, doc("")), etag: `c${created}` };
        },
        write_page: () => {
          throw { code: "IoError", message: "disk full", details: null };
        },
        delete_page: ({ id }) => void pages.delete(id as string),
      },
      { "dialog.open": () => ["/notes/Trip.md"] },
    );
    const { result, options } = renderImport();
    await act(() => result.current.handleImportMarkdown());
    expect(host.named("create_page")).toHaveLength(1);
    expect(pages.size).toBe(0);
    expect(options.openImportedPage).not.toHaveBeenCalled();
    expect(options.showTransientEditorError).toHaveBeenCalledWith("Markdown import failed.");
  });

  it("says so when no file could be imported, and opens nothing", async () => {
    installHost(commands(() => []), { "dialog.open": () => ["/notes/broken.md"] });
    const { result, options } = renderImport();
    await act(() => result.current.handleImportMarkdown());
    expect(options.showTransientEditorError).toHaveBeenCalledWith("Markdown import failed.");
    expect(options.openImportedPage).not.toHaveBeenCalled();
  });

  it("names a README by its first heading's text, not its badges, and exports it under that name", async () => {
    const readme = "# Velmor [![CI](https://ci.example/badge.svg)](https://ci.example) ![License: MIT](https://img.example/mit.svg)\n\nA note app.\n";
    const written: Record<string, unknown> = {};
    const host = installHost(
      {
        ...commands(() => []),
        read_import_text_file: () => readme,
        write_page: ({ req }) => {
          const page = (req as { page: { id: string } }).page;
          written[page.id] = page;
          return { etag: `w-${page.id}`, updatedAt: "2025-02-02T00:00:00+00:00" };
        },
        read_page: ({ id }) => ({ page: written[id as string], etag: "w" }),
        export_single_file: () => null,
      },
      { "dialog.open": () => ["/src/README.md"], "dialog.save": () => "/out/Velmor.md" },
    );
    const { result, options } = renderImport();
    await act(() => result.current.handleImportMarkdown());
    expect(host.named("create_page")).toEqual([{ title: "Velmor" }]);
    const page = Object.values(written)[0] as { id: string; title: string; content: { content: unknown[] } };
    expect(page.title).toBe("Velmor");
    expect(options.openImportedPage).toHaveBeenCalledWith(expect.objectContaining({ title: "Velmor" }), expect.any(String));
    // The badges stay in the page, under the title, as the text they were.
    expect(page.content.content[1]).toMatchObject({ type: "paragraph", content: [{ text: "![CI](https://ci.example/badge.svg)" }, { text: " " }, { text: "![License: MIT](https://img.example/mit.svg)" }] });

    const exporting = renderExport();
    await act(() => exporting.result.current.handleExportPageMarkdown(page.id));
    expect(host.named("dialog.save")).toEqual([{ title: "Export as Markdown", defaultPath: "Velmor.md", filters: [{ name: "Markdown", extensions: ["md"] }] }]);
    expect((host.named("export_single_file")[0] as { req: { content: string } }).req.content.startsWith("# Velmor\n\n")).toBe(true);
  });

  it("stops silently when unsaved changes stay unsaved, and without a vault", async () => {
    const host = installHost(commands(() => []), { "dialog.open": () => ["/notes/Trip.md"] });
    const dirty = renderImport({ isDirtyRef: { current: true } });
    await act(() => dirty.result.current.handleImportMarkdown());
    expect(dirty.options.saveNow).toHaveBeenCalledTimes(1);
    const noVault = renderImport({ hasVault: false });
    await act(() => noVault.result.current.handleImportMarkdown());
    expect(host.calls).toEqual([]);
  });
});
