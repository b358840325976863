// What every page write sends: image sources are run-time asset URLs and are never stored, a
// figure still waiting for its image is left out (its import may never finish in this page), and
// no two blocks share an identifier (a page written with duplicates is mended here).
import { mendBlockIds } from "../../editor/document/blockId";

function isPlaceholderFigure(node: unknown): boolean {
  if (typeof node !== "object" || node === null) return false;
  const n = node as { type?: unknown; attrs?: { importId?: unknown } | null };
  return n.type === "imageFigure" && typeof n.attrs?.importId === "string" && n.attrs.importId !== "";
}

function stripImageSources(node: unknown): void {
  if (typeof node !== "object" || node === null) return;
  const n = node as { type?: unknown; attrs?: unknown; content?: unknown };
  if (n.type === "imageFigure" && typeof n.attrs === "object" && n.attrs !== null && !Array.isArray(n.attrs)) {
    delete (n.attrs as Record<string, unknown>).src;
  }
  if (!Array.isArray(n.content)) return;
  if (n.content.some(isPlaceholderFigure)) n.content = n.content.filter((child) => !isPlaceholderFigure(child));
  for (const child of n.content as unknown[]) if (typeof child === "object" && child !== null) stripImageSources(child);
}

function deepCopy<T>(value: T): T {
  if (typeof structuredClone === "function") {
    try {
      return structuredClone(value);
    } catch {
      // fall through: values a structured clone refuses still survive a JSON round trip
    }
  }
  return JSON.parse(JSON.stringify(value)) as T;
}

export function sanitizePageForWrite<T extends { content: unknown }>(page: T): T {
  const content = deepCopy(page.content);
  stripImageSources(content);
  mendBlockIds(content);
  return { ...page, content };
}
