// The crop rectangle: four percentages of the image, never applied to the file itself.
import { normalizeCrop, normalizeWidthPct } from "../document/figureValues";

export const MIN_CROP = 5;

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type CropHandle = "nw" | "ne" | "sw" | "se";

export const FULL_RECT: Rect = { x: 0, y: 0, w: 100, h: 100 };

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** The figure's crop as a rectangle, or null when it is not cropped. */
export function cropRectOf(attrs: Record<string, unknown>): Rect | null {
  const crop = normalizeCrop(attrs);
  if (crop.cropX === null || crop.cropY === null || crop.cropW === null || crop.cropH === null) return null;
  return { x: crop.cropX, y: crop.cropY, w: crop.cropW, h: crop.cropH };
}

export function normalizeRect(rect: Rect): Rect | null {
  return cropRectOf({ cropX: rect.x, cropY: rect.y, cropW: rect.w, cropH: rect.h });
}

/** Two decimals, then the bounds again; the rounded values stand when they cannot be normalised. */
export function roundRect(rect: Rect): Rect {
  const round = (n: number) => Math.round(n * 100) / 100;
  const rounded = { x: round(rect.x), y: round(rect.y), w: round(rect.w), h: round(rect.h) };
  return normalizeRect(rounded) ?? rounded;
}

/** The "Reset crop" entry: offered when the left edge and width are set, even if the rest is not. */
export function offersResetCrop(attrs: Record<string, unknown>): boolean {
  return attrs.cropX != null && attrs.cropW != null;
}

export interface CropChange {
  widthPct: number;
  cropX: number | null;
  cropY: number | null;
  cropW: number | null;
  cropH: number | null;
}

/** Applying a rectangle keeps the image's scale: the figure narrows with the crop. */
export function applyCrop(attrs: Record<string, unknown>, rect: Rect): CropChange {
  const crop = roundRect(normalizeRect(rect) ?? FULL_RECT);
  const oldW = cropRectOf(attrs)?.w ?? 100;
  const widthPct = normalizeWidthPct(normalizeWidthPct(attrs.widthPct) * (crop.w / Math.max(oldW, MIN_CROP)));
  return { widthPct, cropX: crop.x, cropY: crop.y, cropW: crop.w, cropH: crop.h };
}

export function resetCrop(attrs: Record<string, unknown>): CropChange {
  const current = normalizeWidthPct(attrs.widthPct);
  const rect = cropRectOf(attrs);
  const widthPct = rect ? normalizeWidthPct(current * (100 / Math.max(rect.w, MIN_CROP))) : current;
  return { widthPct, cropX: null, cropY: null, cropW: null, cropH: null };
}

/** A pointer movement in percent of the displayed image. */
export function toPercent(delta: number, displayed: number): number {
  return displayed > 0 ? (delta / displayed) * 100 : 0;
}

export function moveRect(start: Rect, dx: number, dy: number): Rect {
  return { ...start, x: clamp(start.x + dx, 0, 100 - start.w), y: clamp(start.y + dy, 0, 100 - start.h) };
}

/** Resizing by a corner: the opposite corner stays where it is. */
export function resizeRect(start: Rect, handle: CropHandle, dx: number, dy: number): Rect {
  const next = { ...start };
  if (handle === "nw" || handle === "sw") {
    const right = start.x + start.w;
    next.x = clamp(start.x + dx, 0, right - MIN_CROP);
    next.w = right - next.x;
  } else {
    next.w = clamp(start.w + dx, MIN_CROP, 100 - start.x);
  }
  if (handle === "nw" || handle === "ne") {
    const bottom = start.y + start.h;
    next.y = clamp(start.y + dy, 0, bottom - MIN_CROP);
    next.h = bottom - next.y;
  } else {
    next.h = clamp(start.h + dy, MIN_CROP, 100 - start.y);
  }
  return next;
}

export interface Point {
  x: number;
  y: number;
}

export function clampPoint(point: Point): Point {
  return { x: clamp(point.x, 0, 100), y: clamp(point.y, 0, 100) };
}

/** A new selection being drawn from `start` to `current` (both already clamped). */
export function drawRect(start: Point, current: Point): Rect {
  const x = Math.min(start.x, current.x);
  const y = Math.min(start.y, current.y);
  let w = Math.max(Math.abs(current.x - start.x), MIN_CROP);
  let h = Math.max(Math.abs(current.y - start.y), MIN_CROP);
  if (x + w > 100) w = 100 - x;
  if (y + h > 100) h = 100 - y;
  return { x, y, w, h };
}

/** The drawn selection at release: at least the minimum size, inside the image. */
export function finishDrawnRect(rect: Rect): Rect {
  const w = Math.max(rect.w, MIN_CROP);
  const h = Math.max(rect.h, MIN_CROP);
  return { x: rect.x + w > 100 ? 100 - w : rect.x, y: rect.y + h > 100 ? 100 - h : rect.y, w, h };
}

export interface NaturalSize {
  width: number;
  height: number;
}

/**
 * The attributes' size when both are known, else the loaded image's, else each side alone, else 1.
 * Stored sizes are those of the file before its EXIF orientation, while the web view shows the
 * picture upright: when the loaded picture stands the other way round, the sides are swapped.
 */
export function naturalSizeOf(attrs: Record<string, unknown>, image?: { naturalWidth: number; naturalHeight: number } | null): NaturalSize {
  const aw = typeof attrs.naturalWidth === "number" && attrs.naturalWidth > 0 ? attrs.naturalWidth : 0;
  const ah = typeof attrs.naturalHeight === "number" && attrs.naturalHeight > 0 ? attrs.naturalHeight : 0;
  const iw = image && image.naturalWidth > 0 ? image.naturalWidth : 0;
  const ih = image && image.naturalHeight > 0 ? image.naturalHeight : 0;
  if (aw && ah) {
    const turned = iw && ih && aw !== ah && iw !== ih && aw > ah !== iw > ih;
    return turned ? { width: ah, height: aw } : { width: aw, height: ah };
  }
  if (iw && ih) return { width: iw, height: ih };
  return { width: aw || iw || 1, height: ah || ih || 1 };
}

/** Resizing by a handle: the width a pointer position gives, in percent of the text column. */
export function resizedWidthPct(startWidth: number, startX: number, x: number, zoom: number, direction: 1 | -1, surfaceWidth: number): number {
  const width = startWidth + ((x - startX) / zoom) * direction * (100 / surfaceWidth);
  return clamp(Math.round(width), 10, 100);
}
