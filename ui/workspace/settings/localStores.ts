// View states kept in local storage beside the settings. Every access is guarded: a storage
// failure gives the default on read and is ignored on write.
import { SIDEBAR_DEFAULT_WIDTH, SIDEBAR_MAX_WIDTH, SIDEBAR_MIN_WIDTH, ZOOM_DEFAULT, ZOOM_MAX, ZOOM_MIN } from "./constants";

export const SIDEBAR_WIDTH_KEY = "velmor.sidebarWidth";
export const ZOOM_SCALE_KEY = "velmor.zoomScale";
export const LAST_UPDATE_CHECK_KEY = "velmor.lastUpdateCheckAt";
export const LAST_OPENED_PAGE_KEY = "velmor.last-opened-page-id.v1";
export const LEGACY_LAST_ACTIVE_PAGE_KEY = "velmor.last-active-page-id.v1";

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // ignored: the value only lasts for this session
  }
}

function remove(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // ignored
  }
}

export function clampSidebarWidth(width: number): number {
  if (!Number.isFinite(width)) return SIDEBAR_DEFAULT_WIDTH;
  return Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, Math.trunc(width)));
}

/** The stored sidebar width, clamped; decimal integer text, so "300.7" reads as 300. */
export function readStoredSidebarWidth(): number {
  const raw = read(SIDEBAR_WIDTH_KEY);
  const parsed = raw === null ? NaN : Number.parseInt(raw, 10);
  return Number.isFinite(parsed) ? clampSidebarWidth(parsed) : SIDEBAR_DEFAULT_WIDTH;
}

export function storeSidebarWidth(width: number): void {
  write(SIDEBAR_WIDTH_KEY, String(Math.round(width)));
}

export function clampZoomScale(scale: number): number {
  if (typeof scale !== "number" || !Number.isFinite(scale)) return ZOOM_DEFAULT;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, scale));
}

export function readStoredZoomScale(): number {
  const raw = read(ZOOM_SCALE_KEY);
  if (raw === null || raw.trim() === "") return ZOOM_DEFAULT;
  return clampZoomScale(Number(raw));
}

export function storeZoomScale(scale: number): void {
  write(ZOOM_SCALE_KEY, String(clampZoomScale(scale)));
}

export function readLastUpdateCheckAt(): number {
  const raw = read(LAST_UPDATE_CHECK_KEY);
  if (raw === null || raw === "") return 0;
  const value = Number(raw);
  return Number.isFinite(value) ? value : 0;
}

export function writeLastUpdateCheckAt(now: number = Date.now()): void {
  write(LAST_UPDATE_CHECK_KEY, String(now));
}

export function readStoredLastOpenedPageId(): string | null {
  const current = read(LAST_OPENED_PAGE_KEY);
  if (current) return current;
  const legacy = read(LEGACY_LAST_ACTIVE_PAGE_KEY);
  return legacy ? legacy : null;
}

export function storeLastOpenedPageId(id: string): void {
  write(LAST_OPENED_PAGE_KEY, id);
  remove(LEGACY_LAST_ACTIVE_PAGE_KEY);
}
