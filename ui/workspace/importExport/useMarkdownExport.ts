// Exporting one page, or every active page, as Markdown files with their images.
import { useCallback, useRef, type MutableRefObject } from "react";
import { dirname, loadMarkdownExportModule } from "../../editor/markdown";
import { open, save } from "../../shell/dialogs";
import { invoke } from "../../shell/invoke";
import type { FailureReporting, OpenPage, PageSource } from "../actions/types";
import type { ReadPageResponse } from "../pageRecords";
import { normalizeBackendError } from "../settings/backendError";
import { exportFolderName } from "../shared/names";
import { mapWithLimit } from "./boundedMap";
import {
  bundleExport,
  bundleExportStatusMessage,
  singleExportStatusMessage,
  singlePageExport,
  singlePageFileName,
  withMarkdownExtension,
  type AssetCounts,
  type BundleCounts,
  type ExportPage,
} from "./exportPlan";
import type { ExportState } from "./useExportState";

/** Pages read at once by an all-pages export: enough to overlap the reads, few enough for a large vault. */
export const EXPORT_READ_CONCURRENCY = 8;

export interface UseMarkdownExportOptions extends FailureReporting {
  hasVault: boolean;
  exportState: ExportState;
  /** The active pages, in list order. */
  pages: ReadonlyArray<{ id: string; title: string; folderId?: string | null }>;
  folders: ReadonlyArray<{ id: string; name: string }>;
  currentPageRef: MutableRefObject<OpenPage | null>;
  currentPageSourceRef: MutableRefObject<PageSource | null>;
  isDirtyRef: MutableRefObject<boolean>;
  /** Saves the open page's pending edits now, with its autosave timer cleared. */
  saveNow: () => Promise<unknown>;
  /** The `exportOverwriteExisting` preference. */
  overwriteExisting: boolean;
}

export function useMarkdownExport(options: UseMarkdownExportOptions) {
  const latest = useRef(options);
  latest.current = options;

  const state = () => latest.current.exportState;

  const fail = (reason: unknown) => {
    const error = normalizeBackendError(reason);
    const o = latest.current;
    o.markVaultReconnect(error);
    o.setSaveStatus("error");
    o.setSaveError(error.message);
    o.exportState.setExportMarkdownStatus({ kind: "error", message: `Export failed: ${error.message}` });
  };

  /** Saves unsaved changes of the open page first; false (with the status set) when they stay unsaved. */
  const saveFirst = async (): Promise<boolean> => {
    const o = latest.current;
    if (!o.currentPageRef.current || !o.isDirtyRef.current || o.currentPageSourceRef.current === "trash") return true;
    await o.saveNow();
    if (!latest.current.isDirtyRef.current) return true;
    state().setExportMarkdownStatus({ kind: "error", message: "Save changes before exporting." });
    return false;
  };

  const handleExportPageMarkdown = useCallback(async (pageId: string) => {
    const o = latest.current;
    if (!o.hasVault || o.exportState.exportInFlightRef.current) return;
    o.exportState.exportInFlightRef.current = true;
    o.exportState.setIsExportingMarkdown(true);
    o.exportState.setExportMarkdownStatus(null);
    try {
      if (!(await saveFirst())) return;
      const { page } = await invoke<ReadPageResponse>("read_page", { id: pageId });
      const module = await loadMarkdownExportModule();
      const chosen = await save({
        title: "Export as Markdown",
        defaultPath: singlePageFileName(page.title),
        filters: [{ name: "Markdown", extensions: ["md"] }],
      });
      if (!chosen) return;
      const filePath = withMarkdownExtension(chosen);
      const { text, assets } = singlePageExport(module, page.content);
      await invoke("export_single_file", { req: { filePath, content: text } });
      let copied: AssetCounts | null = null;
      if (assets.length > 0) {
        copied = await invoke<AssetCounts>("export_markdown_assets", { req: { targetDir: dirname(filePath), assets, overwriteMode: "overwrite" } });
      }
      state().setExportMarkdownStatus({ kind: "success", message: singleExportStatusMessage(copied) });
    } catch (reason) {
      fail(reason);
    } finally {
      state().setIsExportingMarkdown(false);
      state().exportInFlightRef.current = false;
    }
  }, []);

  const handleExportAllMarkdown = useCallback(async () => {
    const o = latest.current;
    if (!o.hasVault || o.exportState.exportInFlightRef.current) return;
    o.exportState.exportInFlightRef.current = true;
    try {
      if (o.pages.length === 0) {
        state().setExportMarkdownStatus({ kind: "error", message: "No active notes to export." });
        return;
      }
      if (!(await saveFirst())) return;
      const chosen = await open({ title: "Export All as Markdown", directory: true, multiple: false });
      const targetDir = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!targetDir) return;
      const bundleDirName = exportFolderName(new Date());
      state().setIsExportingMarkdown(true);
      state().setExportMarkdownStatus(null);
      try {
        const module = await loadMarkdownExportModule();
        const l = latest.current;
        const openPage = l.currentPageSourceRef.current === "active" ? l.currentPageRef.current : null;
        const pages = await mapWithLimit(l.pages, EXPORT_READ_CONCURRENCY, async (summary): Promise<ExportPage> => {
          if (openPage && openPage.id === summary.id) return openPage;
          return (await invoke<ReadPageResponse>("read_page", { id: summary.id })).page;
        });
        const { files, assets } = bundleExport(module, pages, l.folders);
        const overwriteMode = l.overwriteExisting ? "overwrite" : "skip";
        const written = await invoke<BundleCounts>("export_markdown_bundle", { req: { targetDir, bundleDirName, files, overwriteMode } });
        const copied = await invoke<AssetCounts>("export_markdown_assets", { req: { targetDir, bundleDirName, assets, overwriteMode } });
        state().setExportMarkdownStatus({ kind: "success", message: bundleExportStatusMessage(bundleDirName, written, copied) });
      } finally {
        state().setIsExportingMarkdown(false);
      }
    } catch (reason) {
      fail(reason);
    } finally {
      state().exportInFlightRef.current = false;
    }
  }, []);

  return { handleExportPageMarkdown, handleExportAllMarkdown };
}
