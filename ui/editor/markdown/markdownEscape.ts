// The escapes that keep a text literal where Markdown would read it as syntax. Each rule
// escapes a character only where it would change meaning, so ordinary prose stays as typed.
// A text piece is escaped without knowing what the writer puts beside it, so a character
// whose meaning depends on its neighbour is escaped when that neighbour is outside the piece.

/** Where a piece of text stands, as far as its escaping cares. */
export interface TextPosition {
  /** The piece starts a line, so block syntax ("# ", "- ", "> ", "1. ") could begin there. */
  lineStart: boolean;
  /** Inside a link's text, where "]" would end the label. */
  inLinkText: boolean;
  /** Inside a table cell, where "|" would end the cell. */
  inTableCell: boolean;
  /** The writer puts a link's "[" right after the piece. */
  beforeLink?: boolean;
}

const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;
const WORD_CHARACTER = /[\p{L}\p{N}]/u;
const WHITE_SPACE = /\s/;
const ENTITY_AFTER_AMPERSAND = /^(?:#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|[A-Za-z][A-Za-z0-9]{1,31});/;
// What may follow "<" in a tag, a URI autolink (a scheme's first letter) or an e-mail autolink (its
// local part: "<+@a>" is one).
const TAG_AFTER_ANGLE = /^[A-Za-z0-9/!?.#$%&'*+=^_`{|}~-]/;

/** `text` with every character escaped that Markdown would otherwise read as syntax there. */
const MAYBE_SYNTAX = /[\\`[\]*_~<&!|]/;

export function escapeText(text: string, position: TextPosition): string {
  if (!position.lineStart && !MAYBE_SYNTAX.test(text)) return text;
  let out = "";
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    const prev = i > 0 ? text[i - 1] : null;
    const next = i + 1 < text.length ? text[i + 1] : null;
    if (needsEscape(ch, prev, next, text, i, position)) out += `\\${ch}`;
    else out += ch;
  }
  return position.lineStart ? escapeLineStart(out) : out;
}

function needsEscape(ch: string, prev: string | null, next: string | null, text: string, i: number, position: TextPosition): boolean {
  switch (ch) {
    case "\\":
      // A backslash escapes the punctuation after it, and ends a line as a hard break.
      return next === null || ASCII_PUNCTUATION.test(next);
    case "`":
    case "[":
      return true;
    case "]":
      return position.inLinkText;
    case "*":
      // Between two spaces an asterisk can neither open nor close emphasis.
      return !(prev !== null && next !== null && WHITE_SPACE.test(prev) && WHITE_SPACE.test(next));
    case "_":
      // Inside a word, or between spaces, an underscore is only a letter.
      if (prev === null || next === null) return true;
      return !((WORD_CHARACTER.test(prev) && WORD_CHARACTER.test(next)) || (WHITE_SPACE.test(prev) && WHITE_SPACE.test(next)));
    case "~":
      return prev === null || next === null || prev === "~" || next === "~";
    case "<":
      return next === null || TAG_AFTER_ANGLE.test(next);
    case "&":
      return next === null || ENTITY_AFTER_AMPERSAND.test(text.slice(i + 1));
    case "!":
      // "!" before a link the writer puts next would make it an image.
      return next === null && position.beforeLink === true;
    case "|":
      return position.inTableCell;
    default:
      return false;
  }
}

/**
 * Escapes block syntax at the start of a line: headings, quotes, list markers, thematic
 * breaks, setext underlines and table delimiter rows. Runs on already escaped text, so a
 * line that starts with an escape is left alone.
 */
function escapeLineStart(text: string): string {
  if (/^#{1,6}(?:[ \t]|$)/.test(text)) return `\\${text}`;
  if (text.startsWith(">")) return `\\${text}`;
  if (/^[-+*](?:[ \t]|$)/.test(text)) return `\\${text}`;
  const ordered = /^(\d{1,9})([.)])(?:[ \t]|$)/.exec(text);
  if (ordered) return `${ordered[1]}\\${text.slice(ordered[1].length)}`;
  // Only one mark character and spaces: a rule or an underline when it fills its line.
  if (/^([-=+*_])[ \t]*(?:\1[ \t]*)*$/.test(text)) return `\\${text}`;
  // A table's delimiter row: pipes, colons, dashes and spaces only.
  if (/^[-|:][-|: \t]*$/.test(text) && /[-|]/.test(text)) return `\\${text}`;
  return text;
}

/** Leading spaces and tabs of a line as character references, which Markdown does not strip. */
export function encodeLeadingWhitespace(text: string): { lead: string; rest: string } {
  const match = /^[ \t]+/.exec(text);
  if (!match) return { lead: "", rest: text };
  const lead = [...match[0]].map((ch) => (ch === "\t" ? "&#9;" : "&#32;")).join("");
  return { lead, rest: text.slice(match[0].length) };
}

/** A link or image destination in a form the parser reads back unchanged. */
export function linkDestination(href: string): string {
  if (/^[^\s<>()\\\p{Cc}]*$/u.test(href)) return escapeReferences(href);
  const inner = escapeReferences(href.replace(/[\\<>]/g, (ch) => `\\${ch}`)).replace(/\r?\n/g, "%0A");
  return `<${inner}>`;
}

/** An "&" that would start a character reference, escaped: a destination's references are decoded. */
function escapeReferences(text: string): string {
  return text.replace(/&/g, (ch, at: number) => (ENTITY_AFTER_AMPERSAND.test(text.slice(at + 1)) ? "\\&" : ch));
}

/** A link title, quoted, with the characters that would end or change it escaped. */
export function linkTitle(title: string): string {
  let out = "";
  for (let i = 0; i < title.length; i++) {
    const ch = title[i];
    if (ch === '"' || ch === "\\") out += `\\${ch}`;
    else if (ch === "&" && ENTITY_AFTER_AMPERSAND.test(title.slice(i + 1))) out += "\\&";
    else out += ch;
  }
  return `"${out}"`;
}

/** The text of an image label: every character escaped that could end it or become markup. */
export function escapeLabel(text: string): string {
  return escapeText(text, { lineStart: false, inLinkText: true, inTableCell: false });
}
