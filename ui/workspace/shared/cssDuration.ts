/** Reads a CSS duration ("120ms", "0.3s", "250") as milliseconds. */
export function parseCssDuration(text: string, fallback: number): number {
  const value = text.trim().toLowerCase();
  if (value === "") return fallback;
  let ms: number;
  if (value.endsWith("ms")) ms = Number(value.slice(0, -2));
  else if (value.endsWith("s")) ms = Number(value.slice(0, -1)) * 1000;
  else ms = Number(value);
  return Number.isFinite(ms) ? ms : fallback;
}

export function readCssDurationMs(property: string, fallback: number): number {
  if (typeof window === "undefined" || typeof document === "undefined") return fallback;
  try {
    return parseCssDuration(getComputedStyle(document.documentElement).getPropertyValue(property), fallback);
  } catch {
    return fallback;
  }
}
