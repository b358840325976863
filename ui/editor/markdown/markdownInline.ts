// A block's inline content as Markdown. Each mark is written once around its whole run, the
// runs nested so that the mark that lasts longest is outermost, and every text piece escaped
// for where it stands. Emphasis delimiters only work beside some characters, so the written
// text is read back and, when bold or italic did not survive, written again with other
// delimiters and at last with HTML tags, which work everywhere.
import { isPlainObject } from "../document/documentJson";
import { convertInlineTokens, MARKDOWN_IMAGE_CLASS, MARKDOWN_IMAGE_IN_LINK_CLASS } from "./inlineTokens";
import { encodeLeadingWhitespace, escapeText, linkDestination, linkTitle } from "./markdownEscape";
import { markdownParser } from "./markdownParser";

type Node = Record<string, unknown>;

/** Where the inline content stands: a paragraph's lines, a heading's single line, a table cell. */
export type InlineBlock = "paragraph" | "heading" | "cell";

export interface InlineOptions {
  dropUnderline?: boolean;
  /** A mark put on every piece, as the italic of a figure's caption. */
  extraMark?: "italic";
}

type MarkType = "link" | "bold" | "italic" | "underline" | "highlight";

interface Mark {
  type: MarkType;
  key: string;
  href?: string;
  title?: string | null;
}

interface Piece {
  kind: "text" | "break";
  text: string;
  marks: Mark[];
  /** Markdown text kept as the import found it, written back unescaped. */
  raw: boolean;
}

type Delimiters = "stars" | "underscores" | "html";

// On a tie the earlier type is written outside: a link around its emphasis, as people write it.
const MARK_ORDER: readonly MarkType[] = ["link", "bold", "italic", "underline", "highlight"];

/** The inline content of `node` (its text and hard-break children) as Markdown. */
export function inlineToMarkdown(node: Node, block: InlineBlock, options: InlineOptions = {}): string {
  const pieces = collectPieces(node, options, block);
  if (pieces.length === 0) return "";
  const first = writePieces(pieces, block, "stars", options);
  // Delimiters around letters or digits, apart from other delimiters, always work: only
  // other emphasis is read back.
  if (!first.risky) return first.text;
  const wanted = signature(pieces);
  if (readsBackAs(first.text, wanted)) return first.text;
  for (const delimiters of ["underscores", "html"] as const) {
    const { text } = writePieces(pieces, block, delimiters, options);
    if (readsBackAs(text, wanted)) return text;
  }
  return first.text;
}

function collectPieces(node: Node, options: InlineOptions, block: InlineBlock): Piece[] {
  const pieces: Piece[] = [];
  const children = Array.isArray(node.content) ? node.content.filter(isPlainObject) : [];
  for (const child of children) {
    if (child.type === "hardBreak") {
      pieces.push({ kind: "break", text: "", marks: [], raw: false });
      continue;
    }
    if (child.type !== "text" || typeof child.text !== "string" || child.text === "") continue;
    const { marks, raw } = readMarks(child.marks, options);
    if (!child.text.includes("\n")) {
      pieces.push({ kind: "text", text: child.text, marks, raw });
      continue;
    }
    // A line break inside a text shows as one in the editor; Markdown keeps it as a hard break.
    child.text.split("\n").forEach((line, index) => {
      if (index > 0) pieces.push({ kind: "break", text: "", marks: [], raw: false });
      if (line !== "") pieces.push({ kind: "text", text: line, marks, raw });
    });
  }
  // Neighbouring texts under the same marks are one text to the reader, and escaped as one.
  // In a paragraph the spaces before a break have no Markdown form.
  const merged: Piece[] = [];
  for (const piece of pieces) {
    if (piece.kind === "text" && piece.text === "") continue;
    if (piece.kind === "break" && block === "paragraph") {
      for (let last = merged[merged.length - 1]; last?.kind === "text" && !last.raw && /[ \t]$/.test(last.text); last = merged[merged.length - 1]) {
        last.text = last.text.replace(/[ \t]+$/, "");
        if (last.text !== "") break;
        merged.pop();
      }
    }
    const last = merged[merged.length - 1];
    if (last && last.kind === "text" && piece.kind === "text" && !last.raw && !piece.raw && sameMarks(last.marks, piece.marks)) {
      merged[merged.length - 1] = { ...last, text: last.text + piece.text };
    } else merged.push(piece);
  }
  // Markdown drops the spaces that open and close a block, and a break at its end: so does the writer.
  for (;;) {
    const last = merged[merged.length - 1];
    if (last?.kind === "break") merged.pop();
    else if (last?.kind === "text" && !last.raw && /[ \t]$/.test(last.text)) {
      last.text = last.text.replace(/[ \t]+$/, "");
      if (last.text === "") merged.pop();
    } else break;
  }
  while (merged[0]?.kind === "text" && !merged[0].raw && /^[ \t]/.test(merged[0].text)) {
    merged[0].text = merged[0].text.replace(/^[ \t]+/, "");
    if (merged[0].text === "") merged.shift();
    else break;
  }
  // A hard break belongs to the marks around it, so a run is not cut at the break.
  let before: Piece | null = null;
  for (let i = 0; i < merged.length; i++) {
    if (merged[i].kind === "text") {
      before = merged[i];
      continue;
    }
    let after: Piece | null = null;
    for (let j = i + 1; j < merged.length && !after; j++) if (merged[j].kind === "text") after = merged[j];
    const next = after;
    merged[i].marks = before && next ? before.marks.filter((mark) => next.marks.some((other) => other.key === mark.key)) : [];
  }
  return merged;
}

function sameMarks(a: Mark[], b: Mark[]): boolean {
  return a.length === b.length && a.every((mark) => b.some((other) => other.key === mark.key));
}

function readMarks(value: unknown, options: InlineOptions): { marks: Mark[]; raw: boolean } {
  const marks: Mark[] = [];
  let raw = false;
  if (!Array.isArray(value) || value.length === 0) return options.extraMark ? { marks: [{ type: options.extraMark, key: options.extraMark }], raw } : { marks, raw };
  for (const mark of value) {
    const type = markName(mark);
    if (!MARK_ORDER.includes(type as MarkType) || marks.some((other) => other.type === type)) continue;
    if (type === "underline" && options.dropUnderline) continue;
    if (type !== "link") {
      marks.push({ type: type as MarkType, key: type });
      continue;
    }
    const attrs = isPlainObject(mark) && isPlainObject(mark.attrs) ? mark.attrs : {};
    const href = typeof attrs.href === "string" ? attrs.href : "";
    const title = typeof attrs.title === "string" && attrs.title !== "" ? attrs.title : null;
    const className = typeof attrs.class === "string" ? attrs.class : null;
    if (className === MARKDOWN_IMAGE_CLASS) {
      // The link only says that the text is an image's Markdown; the text is the image.
      raw = true;
      continue;
    }
    if (className === MARKDOWN_IMAGE_IN_LINK_CLASS) raw = true;
    marks.push({ type: "link", key: `link\u0000${href}\u0000${title ?? ""}\u0000${className ?? ""}`, href, title });
  }
  if (options.extraMark && !marks.some((mark) => mark.type === options.extraMark)) marks.push({ type: options.extraMark, key: options.extraMark });
  return { marks, raw };
}

function markName(mark: unknown): string {
  if (!isPlainObject(mark)) return "";
  const type = mark.type;
  if (typeof type === "string") return type.toLowerCase();
  if (isPlainObject(type) && typeof type.name === "string") return type.name.toLowerCase();
  return "";
}

function writePieces(pieces: Piece[], block: InlineBlock, delimiters: Delimiters, options: InlineOptions): { text: string; risky: boolean } {
  // ends[i] maps each mark of piece i to the index after the run of pieces that carry it.
  const ends: Array<Map<string, number>> = pieces.map(() => new Map());
  for (let i = pieces.length - 1; i >= 0; i--) {
    for (const mark of pieces[i].marks) ends[i].set(mark.key, ends[i + 1]?.get(mark.key) ?? i + 1);
  }
  const writer: Writer = { pieces, block, delimiters, options, ends, linkDepth: 0, risky: false };
  const text = writeRange(writer, 0, pieces.length, new Set());
  // An ATX heading drops a closing run of "#"; an escaped one stays text.
  return { text: block === "heading" ? text.replace(/(^|[ \t])(#+[ \t]*)$/, "$1\\$2") : text, risky: writer.risky };
}

interface Writer {
  pieces: Piece[];
  block: InlineBlock;
  delimiters: Delimiters;
  options: InlineOptions;
  ends: Array<Map<string, number>>;
  linkDepth: number;
  /** Some emphasis delimiter stands beside a space, punctuation or another delimiter. */
  risky: boolean;
}

const WORD_EDGE = /^[\p{L}\p{N}]$/u;

function writeRange(writer: Writer, from: number, to: number, open: Set<string>): string {
  let out = "";
  let i = from;
  while (i < to) {
    const piece = writer.pieces[i];
    let chosen: Mark | null = null;
    let chosenEnd = 0;
    for (const type of MARK_ORDER) {
      const mark = piece.marks.find((candidate) => candidate.type === type && !open.has(candidate.key));
      if (!mark) continue;
      const end = Math.min(writer.ends[i].get(mark.key) ?? i + 1, to);
      if (end > chosenEnd) {
        chosen = mark;
        chosenEnd = end;
      }
    }
    if (!chosen) {
      out += writePiece(writer, i);
      i += 1;
      continue;
    }
    const inner = new Set(open).add(chosen.key);
    if (chosen.type === "link") writer.linkDepth += 1;
    const content = writeRange(writer, i, chosenEnd, inner);
    if (chosen.type === "link") writer.linkDepth -= 1;
    if (chosen.type === "bold" || chosen.type === "italic") {
      const edges = [...content];
      if (edges.length === 0 || !WORD_EDGE.test(edges[0]) || !WORD_EDGE.test(edges[edges.length - 1]) || /[*_]$/.test(out)) writer.risky = true;
    }
    out += wrap(chosen, content, writer);
    i = chosenEnd;
  }
  return out;
}

function wrap(mark: Mark, content: string, writer: Writer): string {
  const html = writer.delimiters === "html";
  switch (mark.type) {
    case "link": {
      const title = mark.title ? ` ${linkTitle(mark.title)}` : "";
      return `[${content}](${linkDestination(mark.href ?? "")}${title})`;
    }
    case "bold":
      return html ? `<strong>${content}</strong>` : `**${content}**`;
    case "italic":
      return html ? `<em>${content}</em>` : writer.delimiters === "underscores" ? `_${content}_` : `*${content}*`;
    case "underline":
      return `<u>${content}</u>`;
    case "highlight":
      return `<mark>${content}</mark>`;
  }
}

function writePiece(writer: Writer, index: number): string {
  const { pieces, block } = writer;
  const piece = pieces[index];
  const lineStart = index === 0 || pieces[index - 1].kind === "break";
  if (piece.kind === "break") {
    if (block !== "paragraph") return "<br>";
    // Two spaces cannot end a line that holds nothing else: it would be a blank line.
    return lineStart ? "\\\n" : "  \n";
  }
  if (piece.raw) return block === "cell" ? piece.text.replace(/\|/g, "\\|") : piece.text;
  // After a break, spaces indent the line (those opening the content are gone already).
  const { lead, rest } = lineStart ? encodeLeadingWhitespace(piece.text) : { lead: "", rest: piece.text };
  const next = pieces[index + 1];
  const beforeLink = next?.kind === "text" && next.marks.some((mark) => mark.type === "link" && !piece.marks.some((own) => own.key === mark.key));
  const position = { lineStart: lineStart && lead === "" && block === "paragraph", inLinkText: writer.linkDepth > 0, inTableCell: block === "cell", beforeLink };
  const text = writer.linkDepth > 0 ? escapeText(rest, position) : escapeBareLinks(rest, position);
  return lead + text;
}

/**
 * Escapes text the parser would turn into a link of its own (a bare address such as
 * example.org): breaking the address at its dots, colons and at-signs keeps it text. The
 * search runs on the escaped text, which is what the parser reads.
 */
function escapeBareLinks(text: string, position: Parameters<typeof escapeText>[1]): string {
  // The parser links any "scheme://" it meets, even where the address search finds none.
  const escaped = escapeText(text, position).replace(/(?<=[A-Za-z0-9])(?<!\\):(?=\/\/)/g, "\\:");
  const linkify = markdownParser().linkify;
  // A table cell's "\|" reaches the inline parser as "|", which may begin an address
  // ("|@example.org" is one): the search reads the cell's text as the parser will.
  const { read, at } = position.inTableCell ? asCellReads(escaped) : { read: escaped, at: (i: number) => i };
  // An address holds a dot before a letter or digit, a colon or an at-sign; most texts are done at that check.
  const matches = /\.[\p{L}\p{N}]|[:@]/u.test(read) && linkify.test(read) ? linkify.match(read) : null;
  if (!matches) return escaped;
  let out = "";
  let last = 0;
  for (const match of matches) {
    const start = at(match.index);
    const end = at(match.lastIndex);
    if (start < last) continue;
    out += escaped.slice(last, start) + escaped.slice(start, end).replace(/(?<!\\)[.:@]/g, "\\$&");
    last = end;
  }
  return out + escaped.slice(last);
}

/** The cell's text with each "\|" read as "|", and where each of its places stands in the text. */
function asCellReads(escaped: string): { read: string; at: (index: number) => number } {
  if (!escaped.includes("\\|")) return { read: escaped, at: (i) => i };
  const places: number[] = [];
  let read = "";
  for (let i = 0; i < escaped.length; i++) {
    // An escape is read in pairs, so the "\\" of a written backslash never takes the next "|".
    if (escaped[i] === "\\" && i + 1 < escaped.length) {
      if (escaped[i + 1] !== "|") {
        places.push(i, i + 1);
        read += escaped[i] + escaped[i + 1];
      } else {
        places.push(i + 1);
        read += "|";
      }
      i++;
      continue;
    }
    places.push(i);
    read += escaped[i];
  }
  places.push(escaped.length);
  return { read, at: (index) => places[index] };
}

type Signature = string[];

/** The text and marks that a reader of the content sees, piece boundaries left out. */
function signature(pieces: Piece[]): Signature {
  const parser = markdownParser();
  const out: Signature = [];
  for (const piece of pieces) {
    if (piece.kind === "break") {
      out.push("\n|");
      continue;
    }
    const keys = piece.marks
      .map((mark) => (mark.type === "link" ? `link\u0000${parser.normalizeLink(mark.href ?? "")}\u0000${mark.title ?? ""}` : mark.key))
      .sort()
      .join(",");
    for (const ch of piece.text) out.push(`${ch}|${keys}`);
  }
  return trimSignature(out);
}

function trimSignature(sig: Signature): Signature {
  let end = sig.length;
  while (end > 0 && /^\s\|/.test(sig[end - 1]) && !sig[end - 1].startsWith("\n")) end--;
  let start = 0;
  while (start < end && /^\s\|/.test(sig[start]) && !sig[start].startsWith("\n")) start++;
  return sig.slice(start, end);
}

function readsBackAs(markdown: string, wanted: Signature): boolean {
  const tokens = markdownParser().parseInline(markdown, {});
  const nodes = convertInlineTokens(tokens[0]?.children ?? []);
  const pieces = collectPieces({ content: nodes }, {}, "cell");
  const got = signature(pieces);
  return got.length === wanted.length && got.every((entry, i) => entry === wanted[i]);
}
