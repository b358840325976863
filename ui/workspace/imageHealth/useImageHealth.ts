// The image health flow: the scan (an overtaken scan's answer is dropped), the cleanup of missing
// images after the open page is saved (asking before removing figures whose image may still
// arrive through sync), and revealing an image's file.
import { useCallback, useRef, useState } from "react";
import { invoke } from "../../shell/invoke";
import { ask } from "../../shell/dialogs";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import type { ImageHealthIssueView, ImageHealthStatus } from "../dialogs/ImageHealthModal";
import type { ImageHealthFlow } from "../dialogs/ImageHealthModal";
import {
  cleanupStatusText,
  mergeCleanupReports,
  pendingImagesQuestion,
  REVEAL_FAILED_TEXT,
  SAVE_BEFORE_CLEANUP_TEXT,
  type ImageCleanupReport,
} from "./imageHealthTexts";

export interface UseImageHealthOptions {
  hasVault: boolean;
  markVaultReconnect: (error: BackendError) => void;
  /** The open page's id when it is an active page, else null. */
  openActivePageId: () => string | null;
  isOpenPageDirty: () => boolean;
  /** Saves the open page now; false when it is still unsaved. */
  saveNow: () => Promise<boolean>;
  loadActivePageById: (id: string) => Promise<void>;
  refreshLists: () => Promise<unknown>;
  /** Asks a yes/no question; the desktop's dialog unless a test gives another. */
  askUser?: (question: string) => Promise<boolean>;
}

export function useImageHealth(options: UseImageHealthOptions): ImageHealthFlow {
  const latest = useRef(options);
  latest.current = options;
  const [issues, setIssues] = useState<readonly ImageHealthIssueView[]>([]);
  const [status, setStatus] = useState<ImageHealthStatus | null>(null);
  const [isScanning, setIsScanning] = useState(false);
  const [isCleaning, setIsCleaning] = useState(false);
  const scanRequest = useRef(0);
  const cleaning = useRef(false);

  const runScan = useCallback(async () => {
    const request = ++scanRequest.current;
    if (!latest.current.hasVault) {
      setIsScanning(false);
      setIssues([]);
      return;
    }
    setIsScanning(true);
    setStatus(null);
    try {
      const found = await invoke<ImageHealthIssueView[]>("scan_image_health", { includeTrash: false });
      if (request === scanRequest.current) setIssues(found);
    } catch (reason) {
      if (request !== scanRequest.current) return;
      const error = normalizeBackendError(reason);
      latest.current.markVaultReconnect(error);
      setIssues([]);
      setStatus({ kind: "error", message: error.message });
    } finally {
      if (request === scanRequest.current) setIsScanning(false);
    }
  }, []);

  const runCleanup = useCallback(async () => {
    if (cleaning.current) return;
    const o = latest.current;
    const openId = o.openActivePageId();
    if (openId !== null && o.isOpenPageDirty()) {
      const saved = await o.saveNow();
      if (!saved || latest.current.isOpenPageDirty()) {
        setStatus({ kind: "error", message: SAVE_BEFORE_CLEANUP_TEXT });
        return;
      }
    }
    cleaning.current = true;
    setIsCleaning(true);
    setStatus(null);
    try {
      let report = await invoke<ImageCleanupReport>("cleanup_missing_images", {});
      const pending = report.imagesPending ?? 0;
      if (pending > 0 && (await (o.askUser ?? ((q: string) => ask(q, { title: "Image health", kind: "warning" })))(pendingImagesQuestion(pending)))) {
        const more = await invoke<ImageCleanupReport>("cleanup_missing_images", { removePending: true });
        report = mergeCleanupReports(report, more);
      }
      await latest.current.refreshLists();
      const stillOpen = latest.current.openActivePageId();
      if (stillOpen !== null && report.pageIds.includes(stillOpen)) await latest.current.loadActivePageById(stillOpen);
      await runScan();
      setStatus({ kind: "success", message: cleanupStatusText(report) });
    } catch (reason) {
      const error = normalizeBackendError(reason);
      latest.current.markVaultReconnect(error);
      setStatus({ kind: "error", message: error.message });
    } finally {
      cleaning.current = false;
      setIsCleaning(false);
    }
  }, [runScan]);

  const revealPath = useCallback(async (path: string) => {
    if (!path) return;
    try {
      const revealed = await invoke<number>("reveal_vault_paths", { paths: [path] });
      if (revealed === 0) setStatus({ kind: "error", message: REVEAL_FAILED_TEXT });
    } catch (reason) {
      const error = normalizeBackendError(reason);
      latest.current.markVaultReconnect(error);
      setStatus({ kind: "error", message: error.message });
    }
  }, []);

  return {
    issues,
    status,
    isScanning,
    isCleaning,
    onRescan: () => void runScan(),
    onCleanup: () => void runCleanup(),
    onRevealPath: (path: string) => void revealPath(path),
  };
}
