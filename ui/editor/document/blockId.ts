/** Node types whose `blockId` the editor keeps, each block with its own at any depth. */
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

const CARRIER_TYPES: ReadonlySet<string> = new Set(BLOCK_ID_TYPES);

interface JsonNode {
  type?: unknown;
  attrs?: unknown;
  content?: unknown;
}

/**
 * Gives every carrying block of a document JSON, at any depth, an identifier of its own, in
 * place: a duplicate (compared trimmed) is replaced on every holder after the first in document
 * order; with `fillMissing`, a block without one gets one too. Answers whether anything changed.
 */
export function mendBlockIds(doc: unknown, { fillMissing = false }: { fillMissing?: boolean } = {}): boolean {
  const seen = new Set<string>();
  const pending: JsonNode[] = [];
  let changed = false;
  // Walked depth first, in document order, without recursion: a deeply nested page is fine.
  const stack: unknown[] = [doc];
  while (stack.length > 0) {
    const value = stack.pop();
    if (typeof value !== "object" || value === null || Array.isArray(value)) continue;
    const node = value as JsonNode;
    if (typeof node.type === "string" && CARRIER_TYPES.has(node.type)) {
      const attrs = typeof node.attrs === "object" && node.attrs !== null && !Array.isArray(node.attrs) ? (node.attrs as Record<string, unknown>) : null;
      const id = presentBlockId(attrs?.blockId);
      if (id !== null && !seen.has(id)) seen.add(id);
      else if (id !== null || fillMissing) pending.push(node);
    }
    if (Array.isArray(node.content)) for (let i = node.content.length - 1; i >= 0; i--) stack.push(node.content[i]);
  }
  // New identifiers are made once every kept one is known, so none can equal a later block's.
  for (const node of pending) {
    let fresh = createBlockId();
    while (seen.has(fresh)) fresh = createBlockId();
    seen.add(fresh);
    const attrs = typeof node.attrs === "object" && node.attrs !== null && !Array.isArray(node.attrs) ? (node.attrs as Record<string, unknown>) : {};
    node.attrs = { ...attrs, blockId: fresh };
    changed = true;
  }
  return changed;
}
