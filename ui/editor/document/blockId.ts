/** Node types whose `blockId` the editor keeps; only top-level ones are made unique. */
export const BLOCK_ID_TYPES = [
  "title",
  "paragraph",
  "heading",
  "blockquote",
  "horizontalRule",
  "bulletList",
  "orderedList",
  "taskList",
  "table",
  "imageFigure",
] as const;

/** "blk_" and 32 lower-case hex digits; without a UUID source, time and randomness in base 36. */
export function createBlockId(): string {
  const cryptoSource = globalThis.crypto;
  if (cryptoSource && typeof cryptoSource.randomUUID === "function") {
    return `blk_${cryptoSource.randomUUID().replace(/-/g, "")}`;
  }
  return `blk_${Date.now().toString(36)}${Math.random().toString(36).slice(2, 10)}`;
}

/** The identifier in the form used for comparisons, or null when it does not count as present. */
export function presentBlockId(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}
