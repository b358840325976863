// The main window's print and PDF export of a page: the stored page, printed through the
// system's print dialog ("Print to File" gives a PDF). One export of any kind at a time.
import { useCallback, useRef, type MutableRefObject } from "react";
import type { FailureReporting, OpenPage, PageSource } from "../actions/types";
import type { ExportState } from "../importExport/useExportState";
import { normalizeBackendError } from "../settings/backendError";
import { printStoredPage } from "./printPage";
import type { PrintSettings } from "./printSession";

export const SAVE_BEFORE_EXPORT_MESSAGE = "Save changes before exporting.";

export interface UsePdfExportOptions extends FailureReporting {
  hasVault: boolean;
  exportState: ExportState;
  settings: PrintSettings;
  currentPageRef: MutableRefObject<OpenPage | null>;
  currentPageSourceRef: MutableRefObject<PageSource | null>;
  isDirtyRef: MutableRefObject<boolean>;
  /** Saves the open page's pending edits now. */
  saveNow: () => Promise<unknown>;
}

export function usePdfExport(options: UsePdfExportOptions) {
  const latest = useRef(options);
  latest.current = options;

  const handleExportPagePdf = useCallback(async (pageId: string) => {
    const o = latest.current;
    const inFlight = o.exportState.exportInFlightRef;
    if (!o.hasVault || inFlight.current) return;
    inFlight.current = true;
    o.exportState.setExportMarkdownStatus(null);
    try {
      if (o.currentPageRef.current && o.isDirtyRef.current && o.currentPageSourceRef.current !== "trash") {
        await o.saveNow();
        if (latest.current.isDirtyRef.current) {
          o.exportState.setExportMarkdownStatus({ kind: "error", message: SAVE_BEFORE_EXPORT_MESSAGE });
          return;
        }
      }
      await printStoredPage(pageId, o.settings);
    } catch (reason) {
      const error = normalizeBackendError(reason);
      const now = latest.current;
      now.markVaultReconnect(error);
      now.setSaveStatus("error");
      now.setSaveError(error.message);
      now.exportState.setExportMarkdownStatus({ kind: "error", message: `PDF export failed: ${error.message}` });
    } finally {
      inFlight.current = false;
    }
  }, []);

  return { handleExportPagePdf };
}
