export const FIGURE_ALIGNS = ["left", "center", "right", "full"] as const;
export type FigureAlign = (typeof FIGURE_ALIGNS)[number];

export interface CropRect {
  cropX: number;
  cropY: number;
  cropW: number;
  cropH: number;
}

export interface CropValues {
  cropX: number | null;
  cropY: number | null;
  cropW: number | null;
  cropH: number | null;
}

/** Width in percent of the text column: an integer from 10 to 100; anything else is 100. */
export function normalizeWidthPct(value: unknown): number {
  if (typeof value !== "number" || Number.isNaN(value)) return 100;
  return clamp(Math.round(value), 10, 100);
}

export function normalizeAlign(value: unknown): FigureAlign {
  return (FIGURE_ALIGNS as readonly unknown[]).includes(value) ? (value as FigureAlign) : "left";
}

/**
 * A figure is cropped only when all four values are finite numbers; then the region
 * is kept inside the image and at least 5 percent wide and high. Otherwise all four are null.
 */
export function normalizeCrop(values: Partial<Record<keyof CropValues, unknown>>): CropValues {
  const { cropX, cropY, cropW, cropH } = values;
  if (!isFiniteNumber(cropX) || !isFiniteNumber(cropY) || !isFiniteNumber(cropW) || !isFiniteNumber(cropH)) {
    return { cropX: null, cropY: null, cropW: null, cropH: null };
  }
  const x = clamp(cropX, 0, 95);
  const y = clamp(cropY, 0, 95);
  return { cropX: x, cropY: y, cropW: clamp(cropW, 5, 100 - x), cropH: clamp(cropH, 5, 100 - y) };
}

/** Values from the crop tool: two decimals, then the same bounds. */
export function roundCrop(rect: CropRect): CropValues {
  const round = (n: number) => Math.round(n * 100) / 100;
  return normalizeCrop({
    cropX: round(rect.cropX),
    cropY: round(rect.cropY),
    cropW: round(rect.cropW),
    cropH: round(rect.cropH),
  });
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}
