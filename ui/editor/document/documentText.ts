import { collapseWhitespace, collectTextPieces, isPlainObject } from "./documentJson";

export const TITLE_MAX_LENGTH = 80;

/**
 * The page title: the text of the leading title node, white space collapsed, at most
 * 80 UTF-16 units. A cut that would keep only the first half of a surrogate pair
 * ends before the pair, so the title never holds a broken character.
 */
export function extractDocumentTitle(doc: unknown): string {
  if (!isPlainObject(doc) || doc.type !== "doc" || !Array.isArray(doc.content)) return "";
  const first: unknown = doc.content[0];
  if (!isPlainObject(first) || first.type !== "title") return "";
  const title = collapseWhitespace(collectTextPieces(first).join(" "));
  return cutAtCodeUnits(title, TITLE_MAX_LENGTH);
}

/** All text of a subtree, pieces joined by one space, white space collapsed. */
export function documentPlainText(node: unknown): string {
  return collapseWhitespace(collectTextPieces(node).join(" "));
}

export function countDocumentWords(doc: unknown): number {
  const text = documentPlainText(doc);
  return text === "" ? 0 : text.split(/\s+/).filter((part) => part.length > 0).length;
}

function cutAtCodeUnits(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const lastKept = text.charCodeAt(limit - 1);
  const isHighSurrogate = lastKept >= 0xd800 && lastKept <= 0xdbff;
  return text.slice(0, isHighSurrogate ? limit - 1 : limit);
}
