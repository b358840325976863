import type { Node as ProseMirrorNode } from "@tiptap/pm/model";

/**
 * The in-note search: the document's searchable text (every two consecutive text nodes joined by
 * one space), case-insensitive matching and the snippets around matches.
 *
 * A long page is searched on every key of the search field, so no search reads more of the page
 * than it must. Each text block's text, lower-cased text and position runs are kept for as long
 * as the block node lives (an edit makes new nodes only for the blocks it touches). A document
 * version's index lists its text blocks; a query is looked for block by block with `indexOf`, in
 * order, until the limit is reached, and a snippet reads only the blocks around its match. Only a
 * query holding a space can run across the space that joins two blocks; for those the joined
 * text is made once per version. `prepareQueryMatches` reads every block in the background, in
 * slices, so that a query found nowhere does not read them all at once.
 */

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

type Snippet = Pick<QueryMatch, "snippet" | "snippetMatchStart" | "snippetMatchEnd">;

export const DEFAULT_MATCH_LIMIT = 50;
const WORDS_BEFORE = 2;
const WORDS_AFTER = 10;
const MAX_CHARS_BEFORE = 12;
const MAX_CHARS_AFTER = 120;
const ELLIPSIS = "…";
const JOIN = " ";
/** The longest a slice of background preparation runs, in ms. */
const PREPARE_SLICE_MS = 6;

/** One text block's searchable text; `runs` holds [text index, position from the block's start, length] per text node. */
interface BlockText {
  text: string;
  lower: string;
  runs: number[];
}

/**
 * A document version's text blocks and their document positions. `starts` (where each block's
 * text begins in the joined text; a block without text adds no join) is known for the first
 * `counted` blocks, which are the blocks read so far from the top.
 */
interface SearchIndex {
  nodes: ProseMirrorNode[];
  offsets: number[];
  starts: number[];
  counted: number;
  /** The joined text's length so far, plus the join a next block with text would take. */
  next: number;
  joined: { text: string; lower: string } | null;
  /** The blocks with text, once a query across blocks needs them. */
  withText: number[] | null;
}

const blockTexts = new WeakMap<ProseMirrorNode, BlockText>();
const indexes = new WeakMap<ProseMirrorNode, SearchIndex>();

function blockTextOf(block: ProseMirrorNode): BlockText {
  const cached = blockTexts.get(block);
  if (cached) return cached;
  let made: BlockText;
  const only = block.childCount === 1 ? block.firstChild! : null;
  if (only?.isText) {
    // Most blocks are one run of text; the block's content starts one position after it.
    const text = only.text!;
    made = { text, lower: lowerCaseKeepingLength(text), runs: [0, 1, text.length] };
  } else {
    const parts: string[] = [];
    const runs: number[] = [];
    let length = 0;
    block.descendants((node, pos) => {
      if (!node.isText || !node.text) return;
      if (parts.length > 0) {
        parts.push(JOIN);
        length += 1;
      }
      runs.push(length, pos + 1, node.text.length);
      parts.push(node.text);
      length += node.text.length;
    });
    const text = parts.join("");
    made = { text, lower: lowerCaseKeepingLength(text), runs };
  }
  blockTexts.set(block, made);
  return made;
}

function searchIndexOf(doc: ProseMirrorNode): SearchIndex {
  const cached = indexes.get(doc);
  if (cached) return cached;
  const nodes: ProseMirrorNode[] = [];
  const offsets: number[] = [];
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    nodes.push(node);
    offsets.push(pos);
    return false;
  });
  const index: SearchIndex = { nodes, offsets, starts: [], counted: 0, next: 0, joined: null, withText: null };
  indexes.set(doc, index);
  return index;
}

/** Block `k`'s text, counting every block before it first. */
function textAt(index: SearchIndex, k: number): BlockText {
  while (index.counted <= k) {
    const { text } = blockTextOf(index.nodes[index.counted]);
    index.starts.push(index.next);
    if (text !== "") index.next += text.length + JOIN.length;
    index.counted += 1;
  }
  return blockTextOf(index.nodes[k]);
}

/** The joined text's length (every block counted). */
function totalOf(index: SearchIndex): number {
  if (index.nodes.length > 0) textAt(index, index.nodes.length - 1);
  return Math.max(0, index.next - JOIN.length);
}

function joinedOf(index: SearchIndex): { text: string; lower: string } {
  if (!index.joined) {
    const texts = index.nodes.map(blockTextOf).filter((block) => block.text !== "");
    index.joined = { text: texts.map((block) => block.text).join(JOIN), lower: texts.map((block) => block.lower).join(JOIN) };
  }
  return index.joined;
}

/** The block holding the joined text's unit at `at` (the block before, for a join); every block counted. */
function blockAt(index: SearchIndex, at: number): number {
  const withText = (index.withText ??= index.nodes.flatMap((node, k) => (blockTextOf(node).text !== "" ? [k] : [])));
  let low = 0;
  let high = withText.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (index.starts[withText[middle]] <= at) low = middle;
    else high = middle - 1;
  }
  return withText[low];
}

/** The document position of the joined text's unit at `at` in block `k`, or −1 for a join. */
function positionIn(index: SearchIndex, k: number, at: number): number {
  const inBlock = at - index.starts[k];
  const { runs } = blockTextOf(index.nodes[k]);
  for (let run = 0; run < runs.length; run += 3) {
    const offset = inBlock - runs[run];
    if (offset >= 0 && offset < runs[run + 2]) return index.offsets[k] + runs[run + 1] + offset;
  }
  return -1;
}

/** The document positions of the first and last characters of joined[start, end), blocks from `k` on. */
function mappedRange(index: SearchIndex, k: number, start: number, end: number): [number, number] | null {
  let first = -1;
  let last = -1;
  for (let block = k, at = start; at < end && block < index.nodes.length; block += 1) {
    const { text } = textAt(index, block);
    if (text === "") continue;
    const blockEnd = index.starts[block] + text.length;
    for (; at < Math.min(end, blockEnd); at += 1) {
      const position = positionIn(index, block, at);
      if (position < 0) continue;
      if (first < 0) first = position;
      last = position;
    }
    at = blockEnd + JOIN.length;
  }
  return first >= 0 ? [first, last] : null;
}

/** Every two consecutive text nodes are joined by exactly one space, whatever lies between them. */
export function buildSearchableText(doc: ProseMirrorNode): SearchableText {
  const index = searchIndexOf(doc);
  const total = totalOf(index);
  const positions = new Array<number>(total).fill(-1);
  for (let k = 0; k < index.nodes.length; k += 1) {
    const { text } = textAt(index, k);
    for (let at = index.starts[k]; at < index.starts[k] + text.length; at += 1) positions[at] = positionIn(index, k, at);
  }
  return { text: total > 0 ? joinedOf(index).text : "", positions };
}

export function findQueryMatches(doc: ProseMirrorNode, query: string, limit: number = DEFAULT_MATCH_LIMIT): QueryMatch[] {
  const needle = lowerCaseKeepingLength(query.trim());
  if (needle === "" || !(limit > 0)) return [];
  const index = searchIndexOf(doc);
  const matches: QueryMatch[] = [];
  const add = (k: number, start: number) => {
    const end = start + needle.length;
    const range = mappedRange(index, k, start, end);
    if (range && range[0] <= range[1]) matches.push({ from: range[0], to: range[1] + 1, ...snippetInIndex(index, k, start, end) });
  };
  const step = Math.max(needle.length, 1);
  if (!needle.includes(JOIN)) {
    // Without a space the query never runs across a join: each block is searched on its own.
    for (let k = 0; k < index.nodes.length && matches.length < limit; k += 1) {
      const { lower } = textAt(index, k);
      for (let at = lower.indexOf(needle); at >= 0 && matches.length < limit; at = lower.indexOf(needle, at + step)) {
        add(k, index.starts[k] + at);
      }
    }
    return matches;
  }
  if (totalOf(index) === 0) return matches;
  const { lower } = joinedOf(index);
  for (let at = lower.indexOf(needle); at >= 0 && matches.length < limit; at = lower.indexOf(needle, at + step)) {
    add(blockAt(index, at), at);
  }
  return matches;
}

/** The snippet of joined[start, end) (a match beginning in block `k`), read from the blocks around it. */
function snippetInIndex(index: SearchIndex, k: number, start: number, end: number): Snippet {
  // Back to 12 units before the match; on to a word beginning past 120 units after it, or the end.
  let first = k;
  while (first > 0 && index.starts[first] > start - MAX_CHARS_BEFORE) first -= 1;
  const texts: string[] = [];
  for (let block = first; block < k; block += 1) if (textAt(index, block).text !== "") texts.push(textAt(index, block).text);
  let last = k;
  let windowEnd = index.starts[k];
  let atEnd = false;
  for (;;) {
    const { text } = textAt(index, last);
    if (text !== "") {
      texts.push(text);
      windowEnd = index.starts[last] + text.length;
    }
    if (last === index.nodes.length - 1) {
      atEnd = true;
      break;
    }
    if (windowEnd > end + MAX_CHARS_AFTER + 1 && /\S/.test(text.slice(Math.max(0, end + MAX_CHARS_AFTER + 1 - index.starts[last])))) break;
    last += 1;
  }
  const window = texts.join(JOIN);
  const origin = windowEnd - window.length;
  if (atEnd) return snippetOf(window, origin, windowEnd, lastWordEndIn(window, origin), start, end);
  // More text follows the window, with a word in it: a bound the snippet never reaches.
  return snippetOf(window, origin, Number.MAX_SAFE_INTEGER, Number.MAX_SAFE_INTEGER, start, end);
}

function lastWordEndIn(text: string, origin: number): number {
  let end = text.length;
  while (end > 0 && isSpace(text.charCodeAt(end - 1))) end -= 1;
  return end > 0 || origin > 0 ? origin + end : 0;
}

/**
 * A short excerpt around text[start, end): two words before, ten after, never more
 * than 12 characters before or 120 after the match, "…" where it was cut. Words are
 * runs of non-white-space.
 */
export function buildSnippet(text: string, start: number, end: number): Snippet {
  return snippetOf(text, 0, text.length, lastWordEndIn(text, 0), start, end);
}

/**
 * The snippet of a text of `total` units whose last word ends at `lastWordEnd`, of which
 * `window` holds the units from `origin` on, at least from 12 before `start` to past 120 after
 * `end` (or to the text's end). Only the units within those bounds are looked at.
 */
function snippetOf(window: string, origin: number, total: number, lastWordEnd: number, start: number, end: number): Snippet {
  if (lastWordEnd === 0) return { snippet: "", snippetMatchStart: 0, snippetMatchEnd: 0 };
  const space = (at: number) => isSpace(window.charCodeAt(at - origin));
  const floor = Math.max(0, start - MAX_CHARS_BEFORE);
  const ceiling = Math.min(total, end + MAX_CHARS_AFTER);
  // A word's end, or a unit past the ceiling when it ends beyond.
  const wordEnd = (at: number) => {
    while (at < total && at <= ceiling && !space(at)) at += 1;
    return at;
  };

  // The first word is the first ending after the match's start (the text's first without
  // one), then two words more before it; a start below the floor is the floor.
  let snippetStart = firstWordStart(space, total, start, floor);
  for (let word = 0; word < WORDS_BEFORE && snippetStart > floor; word += 1) {
    let at = snippetStart;
    while (at > floor && space(at - 1)) at -= 1;
    while (at > floor && !space(at - 1)) at -= 1;
    snippetStart = at;
  }
  snippetStart = Math.max(snippetStart, floor);

  // The last word is the last starting before the match's end (else the first word), then ten
  // words more after it, the text's last word at most; an end beyond the ceiling is the ceiling.
  let last = Math.min(end, total) - 1;
  while (last >= 0 && space(last)) last -= 1;
  let snippetEnd = wordEnd(last >= 0 ? last : firstWordStart(space, total, start, 0));
  for (let word = 0; word < WORDS_AFTER && snippetEnd <= ceiling && snippetEnd < lastWordEnd; word += 1) {
    let at = snippetEnd;
    while (at < total && space(at)) at += 1;
    snippetEnd = wordEnd(at);
  }
  if (snippetEnd > end + MAX_CHARS_AFTER) snippetEnd = ceiling;

  let snippet = window.slice(snippetStart - origin, snippetEnd - origin);
  let matchStart = Math.max(0, start - snippetStart);
  let matchEnd = Math.max(matchStart, end - snippetStart);
  if (snippetStart > 0) {
    snippet = ELLIPSIS + snippet;
    matchStart += 1;
    matchEnd += 1;
  }
  if (snippetEnd < total) snippet += ELLIPSIS;
  return { snippet, snippetMatchStart: matchStart, snippetMatchEnd: matchEnd };
}

/**
 * The start of the first word whose end lies after `at` (of the text's first word when none
 * does; the text has one), or `floor` when that word starts below it.
 */
function firstWordStart(space: (at: number) => boolean, total: number, at: number, floor: number): number {
  let start = Math.min(at, total);
  if (start < total && !space(start)) {
    while (start > floor && !space(start - 1)) start -= 1;
    return start;
  }
  while (start < total && space(start)) start += 1;
  if (start < total) return start;
  start = 0;
  while (space(start)) start += 1;
  return Math.max(start, floor);
}

let preparing: { doc: ProseMirrorNode; timer: ReturnType<typeof setTimeout> } | null = null;

/**
 * Reads every text block of `doc` in the background, a few milliseconds at a time, so that the
 * queries that follow find its text ready. A later call for another document replaces this one.
 */
export function prepareQueryMatches(doc: ProseMirrorNode): void {
  if (preparing?.doc === doc) return;
  if (preparing) clearTimeout(preparing.timer);
  const index = searchIndexOf(doc);
  const slice = () => {
    const until = performance.now() + PREPARE_SLICE_MS;
    while (index.counted < index.nodes.length && performance.now() < until) {
      const stop = Math.min(index.nodes.length, index.counted + 200);
      textAt(index, stop - 1);
    }
    if (index.counted < index.nodes.length) preparing = { doc, timer: setTimeout(slice, 0) };
    else preparing = null;
  };
  preparing = { doc, timer: setTimeout(slice, 0) };
}

/** White space as the pattern \s sees it, one UTF-16 unit at a time. */
function isSpace(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/**
 * Lower-cases character by character, keeping a character whose lower-case form has
 * another length (such as U+0130), so every index still maps to its document position.
 */
function lowerCaseKeepingLength(text: string): string {
  let ascii = true;
  for (let at = 0; at < text.length && ascii; at += 1) ascii = text.charCodeAt(at) < 0x80;
  if (ascii) return text.toLowerCase();
  let out = "";
  for (const char of text) {
    const lower = char.toLowerCase();
    out += lower.length === char.length ? lower : char;
  }
  return out;
}
