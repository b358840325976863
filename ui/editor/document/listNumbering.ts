export type ListStyleFamily = "decimal" | "lettered" | "roman";

export type ListMarker = { family: ListStyleFamily; number: number } | null;

const FAMILY_CYCLE: readonly ListStyleFamily[] = ["decimal", "lettered", "roman"];

/** The numbering family of an ordered list's `type` value. */
export function listStyleFamily(type: unknown): ListStyleFamily {
  if (typeof type !== "string") return "decimal";
  const normalized = type.trim().toLowerCase();
  if (normalized === "a") return "lettered";
  if (normalized === "i") return "roman";
  return "decimal";
}

/** The `type` value that stands for a family. */
export function listTypeOfFamily(family: ListStyleFamily): string | null {
  if (family === "lettered") return "a";
  if (family === "roman") return "i";
  return null;
}

/** decimal → lettered → roman → decimal. */
export function nextListFamily(family: ListStyleFamily): ListStyleFamily {
  return FAMILY_CYCLE[(FAMILY_CYCLE.indexOf(family) + 1) % FAMILY_CYCLE.length];
}

/** A list number: a finite number floored and at least 1; anything else is 1. */
export function toListNumber(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.max(1, Math.floor(value)) : 1;
}

const ROMAN_SYMBOLS: ReadonlyArray<[number, string]> = [
  [1000, "m"],
  [900, "cm"],
  [500, "d"],
  [400, "cd"],
  [100, "c"],
  [90, "xc"],
  [50, "l"],
  [40, "xl"],
  [10, "x"],
  [9, "ix"],
  [5, "v"],
  [4, "iv"],
  [1, "i"],
];

export function toRomanNumeral(value: unknown): string {
  let rest = toListNumber(value);
  let out = "";
  for (const [amount, symbol] of ROMAN_SYMBOLS) {
    while (rest >= amount) {
      out += symbol;
      rest -= amount;
    }
  }
  return out;
}

/** Bijective base 26: 1 → a, 26 → z, 27 → aa. */
export function toLetterSequence(value: unknown): string {
  let rest = toListNumber(value);
  let out = "";
  while (rest > 0) {
    const digit = (rest - 1) % 26;
    out = String.fromCharCode(97 + digit) + out;
    rest = Math.floor((rest - 1) / 26);
  }
  return out;
}

const ROMAN_MARKER_LIMIT = 200;
const ROMAN_VALUES: ReadonlyMap<string, number> = new Map(
  Array.from({ length: ROMAN_MARKER_LIMIT }, (_, index) => [toRomanNumeral(index + 1), index + 1]),
);

/** The roman value of a typed marker (1 to 200), or null. */
export function romanMarkerValue(marker: string): number | null {
  return ROMAN_VALUES.get(marker.trim().toLowerCase()) ?? null;
}

/**
 * Reads a typed list marker without its period. Roman numerals win over letters,
 * so i, v, x, l and c read as roman while d and m read as letters.
 */
export function readListMarker(text: string): ListMarker {
  const marker = text.trim().toLowerCase();
  if (marker === "") return null;
  if (/^[0-9]+$/.test(marker)) return { family: "decimal", number: Number.parseInt(marker, 10) };
  if (!/^[a-z]+$/.test(marker)) return null;
  const roman = ROMAN_VALUES.get(marker);
  if (roman !== undefined) return { family: "roman", number: roman };
  if (marker.length === 1) return { family: "lettered", number: marker.charCodeAt(0) - 96 };
  return null;
}
