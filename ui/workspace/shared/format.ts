// Texts for tooltips and dialogs. Times are shown in the local time zone.

const two = (n: number) => String(n).padStart(2, "0");

function parseDate(text: string): Date | null {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

function shortDate(date: Date): string {
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${two(date.getFullYear() % 100)}`;
}

function clock(date: Date): string {
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
}

export function formatTimestamp(text: string): string {
  if (!text) return "";
  const date = parseDate(text);
  return date ? shortDate(date) : text;
}

export function formatTimestampWithTime(text: string): string {
  if (!text) return "";
  const date = parseDate(text);
  return date ? `${shortDate(date)} ${clock(date)}` : text;
}

export function formatDateTimeLong(text: string): string {
  if (!text) return "Unknown";
  const date = parseDate(text);
  if (!date) return text;
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${clock(date)}`;
}

export function formatTimestampsTooltip(createdAt: string, updatedAt: string): string {
  return `Created at ${formatDateTimeLong(createdAt)}\nLast modified at ${formatDateTimeLong(updatedAt)}`;
}

export function formatPageCountTooltip(count: number): string {
  if (!(count > 0)) return "Empty";
  return `${count} ${count === 1 ? "note" : "notes"} inside`;
}

export function formatBytes(bytes: number, compact = false): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 B";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(compact ? 1 : 0)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

const IMAGE_HEALTH_REASONS: Readonly<Record<string, string>> = {
  MissingBlob: "Missing image file",
  InvalidImageExt: "Unsupported image format",
  InvalidImageRef: "Invalid image reference",
  InvalidImageMeta: "Damaged image details",
  UndecodableImage: "Damaged image file",
  UnreadablePage: "Note file could not be read",
};

/** An issue of a whole note file, which names no image. */
export function isPageLevelImageHealthReason(kind: string): boolean {
  return kind === "UnreadablePage";
}

export function imageHealthReasonLabel(kind: string): string {
  if (!kind) return "Unknown issue";
  return Object.prototype.hasOwnProperty.call(IMAGE_HEALTH_REASONS, kind) ? IMAGE_HEALTH_REASONS[kind] : kind;
}

/** The short "last synced" label: "just now", "N minutes ago", "N hours ago". */
export function formatRelativeTime(date: Date | null, now: number): string {
  if (!date) return "";
  const elapsed = Math.max(0, now - date.getTime());
  const seconds = Math.floor(elapsed / 1000);
  if (!(seconds >= 60)) return "just now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} minute${minutes === 1 ? "" : "s"} ago`;
  const hours = Math.floor(minutes / 60);
  return `${hours} hour${hours === 1 ? "" : "s"} ago`;
}
