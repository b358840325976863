// Naming rules: "Untitled" titles and file names for exports.
import { DEFAULT_TITLE } from "../settings/constants";

// < > : " / \ | ? * and the control characters.
const FORBIDDEN_CHARS = /[<>:"/\\|?*\u0000-\u001f]/g;

export function collapseWhitespace(text: string): string {
  return text.trim().replace(/\s+/g, " ");
}

export function sanitizeExportName(title: string, fallback: string): string {
  const cleaned = collapseWhitespace(title).replace(FORBIDDEN_CHARS, "").replace(/\.+$/, "").trim();
  return cleaned === "" ? fallback : cleaned;
}

export function sanitizeExportFileName(title: string, fallback: string): string {
  const cleaned = collapseWhitespace(title)
    .replace(FORBIDDEN_CHARS, "-")
    .replace(/-+/g, "-")
    .replace(/\s*-\s*/g, "-")
    .replace(/\.+$/, "")
    .trim()
    .replace(/^\.+/, "")
    .trim();
  return cleaned === "" ? fallback : cleaned;
}

export function exportPageFileName(title: string, pageId: string): string {
  return `${sanitizeExportName(title, DEFAULT_TITLE)} (${pageId.slice(0, 8)}).md`;
}

export function exportFolderName(date: Date = new Date()): string {
  const two = (n: number) => String(n).padStart(2, "0");
  const day = `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  const time = `${two(date.getHours())}-${two(date.getMinutes())}-${two(date.getSeconds())}-${String(date.getMilliseconds()).padStart(3, "0")}`;
  return `Velmor Export ${day} ${time}`;
}

const UNTITLED_NUMBERED = /^Untitled \((\d+)\)$/;

/** 0 for "Untitled", N for "Untitled (N)", null for any other title. */
export function parseUntitledNumber(title: string): number | null {
  if (title === DEFAULT_TITLE) return 0;
  const match = UNTITLED_NUMBERED.exec(title);
  return match ? Number(match[1]) : null;
}

export function untitledTitle(n: number): string {
  return n === 0 ? DEFAULT_TITLE : `${DEFAULT_TITLE} (${n})`;
}

export function nextUntitledTitle(taken: ReadonlySet<string>, start: number): string {
  for (let n = start; ; n++) {
    const candidate = untitledTitle(n);
    if (!taken.has(candidate)) return candidate;
  }
}
