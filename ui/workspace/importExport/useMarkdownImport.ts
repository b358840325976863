// Importing Markdown files as new pages, with the local images they refer to.
import { useCallback, useRef, type MutableRefObject } from "react";
import { extractDocumentTitle, type EditorDocument } from "../../editor";
import { markdownImageKey, markdownToDocument, type ResolvedMarkdownImage } from "../../editor/markdown";
import { hasNativeBridge } from "../../shell/bridge";
import { open } from "../../shell/dialogs";
import { invoke } from "../../shell/invoke";
import { PENDING_CREATED_PAGE_MS } from "../actions/usePageCreation";
import { markOwnWrite, type OpenPage, type OwnWriteMarks } from "../actions/types";
import type { ReadPageResponse, WritePageResponse } from "../pageRecords";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import { DEFAULT_TITLE } from "../settings/constants";
import { importFallbackTitle, importImageFiles, importSummaryMessage } from "./importPlan";

/** A stored image as `import_image_paths` answers it. */
interface AssetMeta {
  assetId: string;
  ext: string;
  mime: string;
  width?: number | null;
  height?: number | null;
}

export interface UseMarkdownImportOptions extends OwnWriteMarks {
  hasVault: boolean;
  isDirtyRef: MutableRefObject<boolean>;
  /** Saves the open page's pending edits now ("manual" mode, autosave timer cleared). */
  saveNow: () => Promise<unknown>;
  closeRowMenu: () => void;
  markVaultReconnect: (error: BackendError) => void;
  showTransientEditorError: (message: string) => void;
  /** Makes a page the open, clean, saved, active page with its content tag. */
  openImportedPage: (page: OpenPage, etag: string) => void;
  /** Keeps the opened page open until the reloaded list holds it. */
  pendingCreatedPageIdRef: MutableRefObject<string | null>;
  setSearch: (text: string) => void;
  refreshLists: () => Promise<unknown>;
  sanitizePageForWrite: (page: OpenPage) => unknown;
}

export function useMarkdownImport(options: UseMarkdownImportOptions) {
  const latest = useRef(options);
  latest.current = options;
  const running = useRef(false);

  const handleImportMarkdown = useCallback(async () => {
    if (!hasNativeBridge()) return;
    const o = latest.current;
    if (!o.hasVault || running.current) return;
    running.current = true;
    try {
      if (o.isDirtyRef.current) {
        await o.saveNow();
        if (latest.current.isDirtyRef.current) return;
      }
      latest.current.closeRowMenu();
      const chosen = await open({
        title: "Import Markdown",
        multiple: true,
        filters: [{ name: "Markdown", extensions: ["md", "markdown"] }],
      });
      const paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
      if (paths.length === 0) return;

      // One import of each image file per run, however many notes use it.
      const storedByPath = new Map<string, AssetMeta | null>();
      let imported = 0;
      let failed = 0;
      let unresolved = 0;
      let first: { page: OpenPage; etag: string } | null = null;
      for (const path of paths) {
        try {
          const page = await importOneFile(path, storedByPath, latest.current);
          imported += 1;
          unresolved += page.unresolvedImages;
          first ??= { page: page.page, etag: page.etag };
        } catch (reason) {
          failed += 1;
          latest.current.markVaultReconnect(normalizeBackendError(reason));
        }
      }

      const l = latest.current;
      if (!first) {
        l.showTransientEditorError(failed > 0 ? "Markdown import failed." : "No Markdown files were imported.");
        return;
      }
      const openedId = first.page.id;
      l.pendingCreatedPageIdRef.current = openedId;
      l.openImportedPage(first.page, first.etag);
      l.setSearch("");
      try {
        await l.refreshLists();
      } finally {
        window.setTimeout(() => {
          if (latest.current.pendingCreatedPageIdRef.current === openedId) latest.current.pendingCreatedPageIdRef.current = null;
        }, PENDING_CREATED_PAGE_MS);
      }
      if (failed > 0 || unresolved > 0) latest.current.showTransientEditorError(importSummaryMessage(imported, failed, unresolved));
    } finally {
      running.current = false;
    }
  }, []);

  return { handleImportMarkdown };
}

async function importOneFile(
  path: string,
  storedByPath: Map<string, AssetMeta | null>,
  o: UseMarkdownImportOptions,
): Promise<{ page: OpenPage; etag: string; unresolvedImages: number }> {
  const text = await invoke<string>("read_import_text_file", { path });
  const fallbackTitle = importFallbackTitle(path);

  const storedByKey = new Map<string, AssetMeta>();
  for (const [key, absPath] of importImageFiles(path, text)) {
    if (!storedByPath.has(absPath)) storedByPath.set(absPath, await importImage(absPath));
    const stored = storedByPath.get(absPath);
    if (stored) storedByKey.set(key, stored);
  }

  const unresolvedKeys = new Set<string>();
  const { doc } = markdownToDocument(text, {
    titleFallback: fallbackTitle,
    resolveImage: (src): ResolvedMarkdownImage | null => {
      const key = markdownImageKey(src);
      const stored = storedByKey.get(key);
      if (stored) return { assetId: stored.assetId, ext: stored.ext, mime: stored.mime, width: stored.width ?? null, height: stored.height ?? null };
      if (key !== "") unresolvedKeys.add(key);
      return null;
    },
  });
  const title = extractDocumentTitle(doc) || fallbackTitle || DEFAULT_TITLE;

  const created = await invoke<ReadPageResponse>("create_page", { title });
  markOwnWrite(o, created.page.id);
  const page: OpenPage = { ...created.page, title, folderId: null, content: doc as EditorDocument };
  let written: WritePageResponse;
  try {
    written = await invoke<WritePageResponse>("write_page", { req: { page: o.sanitizePageForWrite(page), expectedEtag: created.etag } });
  } catch (reason) {
    // A file that failed leaves no empty page behind.
    await invoke("delete_page", { id: created.page.id }).catch(() => undefined);
    throw reason;
  }
  markOwnWrite(o, created.page.id);
  return { page: { ...page, updatedAt: written.updatedAt }, etag: written.etag, unresolvedImages: unresolvedKeys.size };
}

/** The stored image of one file, or null when it could not be imported. */
async function importImage(absPath: string): Promise<AssetMeta | null> {
  try {
    const stored = await invoke<AssetMeta[]>("import_image_paths", { paths: [absPath] });
    return Array.isArray(stored) && stored.length > 0 ? stored[0] : null;
  } catch {
    return null;
  }
}
