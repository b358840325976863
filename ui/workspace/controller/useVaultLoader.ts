// The controller's link to the vault's contents: the start-up vault choice, the four lists,
// refreshes that drop overtaken answers, title hydration and the delayed integrity scan.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import { INTEGRITY_SCAN_DELAY_MS } from "../settings/constants";
import type { FolderSummary, PageOrder, PageSummary } from "../shared/listModel";
import { applyPageMetadataBatch, mergeListedPages, orderSharingPageIds, sameFolderLists, samePageOrder, samePageSummaryLists } from "./listEquality";
import type { WorkspaceState } from "./workspaceState";

interface ListPagesResponse {
  pages: PageSummary[];
  generation: number;
  order: PageOrder;
}

interface InitVaultResponse {
  vaultRoot?: string;
  icloudWarning?: string;
}

interface IcloudStatus {
  enabled: boolean;
  available: boolean;
  usingLocalFallback: boolean;
}

export interface RefreshAllOptions {
  previousActivePageId?: string;
  onPreviousActivePageStillExists?: (id: string) => Promise<void>;
}

/** The host answers a command it does not have with a plain text; for sync that means "off". */
export function isMissingCommand(reason: unknown, command: string): boolean {
  return typeof reason === "string" && reason === `Command ${command} not found`;
}

/** How long metadata events gather before they are applied together. */
const METADATA_BATCH_MS = 16;

export function useVaultLoader(
  ws: WorkspaceState,
  deps: { markVaultReconnect: (error: BackendError) => void; scanVaultIntegrity: () => Promise<void> },
) {
  const [isVaultHydrating, setIsVaultHydrating] = useState(false);
  const [isTrashedPagesLoading, setIsTrashedPagesLoading] = useState(false);
  const [isTrashedFoldersLoading, setIsTrashedFoldersLoading] = useState(false);
  const [isTrashListsStale, setIsTrashListsStale] = useState(true);
  const activeRequestRef = useRef(0);
  const trashRequestRef = useRef(0);
  const trashedPagesCallRef = useRef<Promise<PageSummary[]> | null>(null);
  const trashedFoldersCallRef = useRef<Promise<FolderSummary[]> | null>(null);
  const vaultGenerationRef = useRef(0);
  const integrityTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const trashLoadedOnceRef = useRef(false);
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const { setPages, setPageOrder, setFolders, setTrashedPages, setTrashedFolders, setSaveStatus, setSaveError } = ws;

  const failList = useCallback(
    (reason: unknown) => {
      const error = normalizeBackendError(reason);
      depsRef.current.markVaultReconnect(error);
      setSaveStatus("error");
      setSaveError(error.message);
    },
    [setSaveStatus, setSaveError],
  );

  const refreshActiveLists = useCallback(async () => {
    const request = ++activeRequestRef.current;
    try {
      const [listed, folders] = await Promise.all([
        invoke<ListPagesResponse>("list_pages"),
        invoke<FolderSummary[]>("list_folders"),
      ]);
      if (activeRequestRef.current !== request) return;
      performance.mark("velmor:active-lists-answered");
      vaultGenerationRef.current = listed.generation;
      setPages((previous) => mergeListedPages(previous, listed.pages));
      setPageOrder((previous) => (samePageOrder(previous, listed.order) ? previous : orderSharingPageIds(listed.order, listed.pages)));
      setFolders((previous) => (sameFolderLists(previous, folders) ? previous : folders));
      if (integrityTimerRef.current !== null) clearTimeout(integrityTimerRef.current);
      integrityTimerRef.current = setTimeout(() => {
        integrityTimerRef.current = null;
        depsRef.current.scanVaultIntegrity().catch((reason) => {
          console.warn(`[vault] integrity scan failed: ${normalizeBackendError(reason).message}`);
        });
      }, INTEGRITY_SCAN_DELAY_MS);
      const blank = listed.pages.filter((page) => page.title.trim() === "").map((page) => page.id);
      if (blank.length > 0) {
        invoke("hydrate_page_metadata", { pageIds: blank }).catch((reason) => {
          console.warn(`[vault] failed to hydrate page metadata: ${normalizeBackendError(reason).message}`);
        });
      }
    } catch (reason) {
      if (activeRequestRef.current === request) failList(reason);
    }
  }, [setPages, setPageOrder, setFolders, failList]);

  const sharedListing = useCallback(
    <T,>(callRef: { current: Promise<T> | null }, command: string, setLoading: (on: boolean) => void): Promise<T> => {
      if (callRef.current) return callRef.current;
      const showLoading = !trashLoadedOnceRef.current;
      if (showLoading) setLoading(true);
      const call = invoke<T>(command).finally(() => {
        if (callRef.current === call) callRef.current = null;
        if (showLoading) setLoading(false);
      });
      callRef.current = call;
      return call;
    },
    [],
  );

  const refreshTrashLists = useCallback(async () => {
    const request = ++trashRequestRef.current;
    try {
      const [pages, folders] = await Promise.all([
        sharedListing(trashedPagesCallRef, "list_trashed_pages", setIsTrashedPagesLoading),
        sharedListing(trashedFoldersCallRef, "list_trashed_folders", setIsTrashedFoldersLoading),
      ]);
      if (trashRequestRef.current !== request) return;
      // Equal answers keep the previous lists, so an unchanged refresh re-renders no trash row.
      setTrashedPages((previous) => (samePageSummaryLists(previous, pages) ? previous : pages));
      setTrashedFolders((previous) => (sameFolderLists(previous, folders) ? previous : folders));
      setIsTrashListsStale(false);
      trashLoadedOnceRef.current = true;
    } catch (reason) {
      if (trashRequestRef.current === request) failList(reason);
    }
  }, [sharedListing, setTrashedPages, setTrashedFolders, failList]);

  const refreshAllLists = useCallback(
    async (options: RefreshAllOptions = {}) => {
      // Side by side: neither list waits on the other, and each drops its own overtaken answers.
      await Promise.all([refreshActiveLists(), refreshTrashLists()]);
      const { previousActivePageId, onPreviousActivePageStillExists } = options;
      if (!previousActivePageId || !onPreviousActivePageStillExists) return;
      try {
        const listed = await invoke<ListPagesResponse>("list_pages");
        if (listed.pages.some((page) => page.id === previousActivePageId)) await onPreviousActivePageStillExists(previousActivePageId);
      } catch {
        // The lists are loaded; reopening the previous page is a courtesy.
      }
    },
    [refreshActiveLists, refreshTrashLists],
  );

  // Hydration answers one event per page; they are gathered and applied together on the next
  // turn, so thousands of events cost a few passes over the list, not one each.
  const pendingMetadataRef = useRef(new Map<string, PageSummary>());
  const pendingGenerationRef = useRef(0);
  const metadataFlushRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flushPageMetadata = useCallback(() => {
    metadataFlushRef.current = null;
    const pending = pendingMetadataRef.current;
    pendingMetadataRef.current = new Map();
    // Events of a vault replaced meanwhile belong to its old list.
    if (pending.size === 0 || pendingGenerationRef.current !== vaultGenerationRef.current) return;
    setPages((previous) => applyPageMetadataBatch(previous, pending));
  }, [setPages]);

  const handlePageMetadataReady = useCallback(
    (payload: (PageSummary & { generation?: number }) | null | undefined) => {
      if (!payload || typeof payload.id !== "string" || payload.generation !== vaultGenerationRef.current) return;
      if (pendingGenerationRef.current !== payload.generation) pendingMetadataRef.current = new Map();
      pendingGenerationRef.current = payload.generation;
      pendingMetadataRef.current.set(payload.id, payload);
      if (metadataFlushRef.current === null) metadataFlushRef.current = setTimeout(flushPageMetadata, METADATA_BATCH_MS);
    },
    [flushPageMetadata],
  );

  const markTrashListsStale = useCallback(() => setIsTrashListsStale(true), []);

  const { setVaultReady, setVaultRoot, vaultRootRef, setIcloudStatusMessage, setIcloudSyncEnabled, setIcloudSyncAvailable,
    setIcloudUsingLocalFallback } = ws;

  useEffect(() => {
    if (!hasNativeBridge()) return;
    let cancelled = false;
    setVaultReady(true);
    setIsVaultHydrating(true);
    (async () => {
      try {
        const answer = await invoke<InitVaultResponse>("init_default_vault");
        if (cancelled) return;
        if (!answer?.vaultRoot) throw new Error("init_default_vault returned no vaultRoot");
        performance.mark("velmor:vault-chosen");
        vaultRootRef.current = answer.vaultRoot;
        setVaultRoot(answer.vaultRoot);
        setIcloudStatusMessage(answer.icloudWarning ?? null);
        const status = invoke<IcloudStatus>("get_icloud_sync_status").then(
          (s) => {
            if (cancelled) return;
            setIcloudSyncEnabled(Boolean(s.enabled));
            setIcloudSyncAvailable(Boolean(s.available));
            setIcloudUsingLocalFallback(Boolean(s.usingLocalFallback));
          },
          (reason) => {
            if (cancelled || isMissingCommand(reason, "get_icloud_sync_status")) return;
            setIcloudStatusMessage(normalizeBackendError(reason).message);
          },
        );
        await Promise.allSettled([status, refreshAllLists()]);
      } catch (reason) {
        if (cancelled) return;
        const error = normalizeBackendError(reason);
        setSaveStatus("error");
        setSaveError(error.message);
        depsRef.current.markVaultReconnect(error);
      } finally {
        if (!cancelled) setIsVaultHydrating(false);
      }
    })();
    return () => {
      cancelled = true;
      if (integrityTimerRef.current !== null) clearTimeout(integrityTimerRef.current);
      integrityTimerRef.current = null;
      if (metadataFlushRef.current !== null) clearTimeout(metadataFlushRef.current);
      metadataFlushRef.current = null;
    };
    // Once per controller.
  }, []);

  return useMemo(
    () => ({
      refreshActiveLists,
      refreshTrashLists,
      refreshAllLists,
      handlePageMetadataReady,
      isVaultHydrating,
      isTrashListsLoading: isTrashedPagesLoading || isTrashedFoldersLoading,
      isTrashListsStale,
      markTrashListsStale,
      vaultGenerationRef,
    }),
    [refreshActiveLists, refreshTrashLists, refreshAllLists, handlePageMetadataReady, isVaultHydrating,
      isTrashedPagesLoading, isTrashedFoldersLoading, isTrashListsStale, markTrashListsStale],
  );
}

export type VaultLoader = ReturnType<typeof useVaultLoader>;
