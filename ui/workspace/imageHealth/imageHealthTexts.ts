/** What the image-health flow tells the user after a cleanup or a failed action. */
export interface ImageCleanupReport {
  pagesUpdated: number;
  imagesRemoved: number;
  pageIds: string[];
  /** Figures kept because their image may still arrive through sync. */
  imagesPending?: number;
}

export const SAVE_BEFORE_CLEANUP_TEXT = "Save current changes before cleaning missing images.";
export const REVEAL_FAILED_TEXT = "Could not reveal that file path.";

/**
 * Both runs of a cleanup as one: a note changed by both counts once, so the notes are the
 * distinct ids the runs name.
 */
export function mergeCleanupReports(first: ImageCleanupReport, second: ImageCleanupReport): ImageCleanupReport {
  const pageIds = [...new Set([...first.pageIds, ...second.pageIds])].sort();
  return { pagesUpdated: pageIds.length, imagesRemoved: first.imagesRemoved + second.imagesRemoved, pageIds };
}

export function cleanupStatusText(report: ImageCleanupReport): string {
  if (report.imagesRemoved === 0) return "No broken image nodes found.";
  const notes = report.pagesUpdated === 1 ? "note" : "notes";
  return `Removed ${report.imagesRemoved} broken image nodes across ${report.pagesUpdated} ${notes}.`;
}

/** The question asked before removing figures whose image sync may still bring. */
export function pendingImagesQuestion(count: number): string {
  const images = count === 1 ? "1 image is" : `${count} images are`;
  return `${images} missing but sync is on, so they may still be arriving from another device. Remove them too?`;
}
