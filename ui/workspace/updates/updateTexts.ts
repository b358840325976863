/** The update dialog's state while it is open. */
export type UpdateModalState =
  | { phase: "checking" }
  | { phase: "up-to-date" }
  | { phase: "available"; version: string }
  | { phase: "downloading"; version: string; downloadedBytes: number; totalBytes: number | null }
  /** `unsaved`: "Restart now" found edits that stayed unsaved, and the program did not restart. */
  | { phase: "ready"; version: string; unsaved?: boolean }
  | { phase: "error"; message: string };

export const CHECK_FAILED_TEXT = "Could not check for updates. Please try again.";
export const DOWNLOAD_FAILED_TEXT = "Download failed. Please try again.";
export const RESTART_UNSAVED_TEXT = "Some edits could not be saved, so Velmor did not restart. Save them, then try again.";

/** At most one automatic check a day. */
export const AUTO_CHECK_INTERVAL_MS = 86_400_000;
/** The automatic check waits for the window to settle. */
export const AUTO_CHECK_DELAY_MS = 3_000;

/** The progress bar's width in percent, or null for the moving bar of an unknown size. */
export function downloadPercent(downloadedBytes: number, totalBytes: number | null): number | null {
  if (!totalBytes) return null;
  return Math.min(100, (downloadedBytes / totalBytes) * 100);
}

export function downloadByteLine(
  downloadedBytes: number,
  totalBytes: number | null,
  formatBytes: (bytes: number) => string,
): string {
  if (!totalBytes) return `${formatBytes(downloadedBytes)} downloaded`;
  return `${formatBytes(downloadedBytes)} of ${formatBytes(totalBytes)}`;
}
