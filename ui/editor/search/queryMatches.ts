import type { Node as ProseMirrorNode } from "@tiptap/pm/model";

/** The document's text for searching, with the document position of every UTF-16 unit (−1 for joins). */
export interface SearchableText {
  text: string;
  positions: number[];
}

export interface QueryMatch {
  from: number;
  to: number;
  snippet: string;
  snippetMatchStart: number;
  snippetMatchEnd: number;
}

export const DEFAULT_MATCH_LIMIT = 50;
const WORDS_BEFORE = 2;
const WORDS_AFTER = 10;
const MAX_CHARS_BEFORE = 12;
const MAX_CHARS_AFTER = 120;
const ELLIPSIS = "…";

/** Every two consecutive text nodes are joined by exactly one space, whatever lies between them. */
export function buildSearchableText(doc: ProseMirrorNode): SearchableText {
  let text = "";
  const positions: number[] = [];
  doc.descendants((node, pos) => {
    if (!node.isText || !node.text) return;
    if (text.length > 0) {
      text += " ";
      positions.push(-1);
    }
    text += node.text;
    for (let index = 0; index < node.text.length; index += 1) positions.push(pos + index);
  });
  return { text, positions };
}

export function findQueryMatches(doc: ProseMirrorNode, query: string, limit: number = DEFAULT_MATCH_LIMIT): QueryMatch[] {
  const needle = lowerCaseKeepingLength(query.trim());
  if (needle === "" || !(limit > 0)) return [];
  const searchable = buildSearchableText(doc);
  if (searchable.text === "") return [];
  const haystack = lowerCaseKeepingLength(searchable.text);

  const matches: QueryMatch[] = [];
  let from = 0;
  while (matches.length < limit) {
    const start = haystack.indexOf(needle, from);
    if (start < 0) break;
    const end = start + needle.length;
    const first = firstMapped(searchable.positions, start, end);
    const last = lastMapped(searchable.positions, start, end);
    if (first !== null && last !== null && first <= last) {
      matches.push({ from: first, to: last + 1, ...buildSnippet(searchable.text, start, end) });
    }
    from = start + Math.max(needle.length, 1);
  }
  return matches;
}

/**
 * A short excerpt around text[start, end): two words before, ten after, never more
 * than 12 characters before or 120 after the match, "…" where it was cut.
 */
export function buildSnippet(
  text: string,
  start: number,
  end: number,
): Pick<QueryMatch, "snippet" | "snippetMatchStart" | "snippetMatchEnd"> {
  const words = [...text.matchAll(/\S+/g)].map((m) => ({ start: m.index, end: m.index + m[0].length }));
  if (words.length === 0) return { snippet: "", snippetMatchStart: 0, snippetMatchEnd: 0 };

  let firstWord = words.findIndex((word) => word.end > start);
  if (firstWord < 0) firstWord = 0;
  let lastWord = findLastIndex(words, (word) => word.start < end);
  if (lastWord < 0) lastWord = firstWord;

  let snippetStart = firstWord - WORDS_BEFORE >= 0 ? words[firstWord - WORDS_BEFORE].start : 0;
  let snippetEnd = words[Math.min(words.length - 1, lastWord + WORDS_AFTER)].end;
  if (snippetStart < start - MAX_CHARS_BEFORE) snippetStart = Math.max(0, start - MAX_CHARS_BEFORE);
  if (snippetEnd > end + MAX_CHARS_AFTER) snippetEnd = Math.min(text.length, end + MAX_CHARS_AFTER);

  let snippet = text.slice(snippetStart, snippetEnd);
  let matchStart = Math.max(0, start - snippetStart);
  let matchEnd = Math.max(matchStart, end - snippetStart);
  if (snippetStart > 0) {
    snippet = ELLIPSIS + snippet;
    matchStart += 1;
    matchEnd += 1;
  }
  if (snippetEnd < text.length) snippet += ELLIPSIS;
  return { snippet, snippetMatchStart: matchStart, snippetMatchEnd: matchEnd };
}

/**
 * Lower-cases character by character, keeping a character whose lower-case form has
 * another length (such as U+0130), so every index still maps to its document position.
 */
function lowerCaseKeepingLength(text: string): string {
  let out = "";
  for (const char of text) {
    const lower = char.toLowerCase();
    out += lower.length === char.length ? lower : char;
  }
  return out;
}

function firstMapped(positions: number[], start: number, end: number): number | null {
  for (let index = start; index < end; index += 1) if (positions[index] >= 0) return positions[index];
  return null;
}

function lastMapped(positions: number[], start: number, end: number): number | null {
  for (let index = end - 1; index >= start; index -= 1) if (positions[index] >= 0) return positions[index];
  return null;
}

function findLastIndex<T>(items: T[], test: (item: T) => boolean): number {
  for (let index = items.length - 1; index >= 0; index -= 1) if (test(items[index])) return index;
  return -1;
}
