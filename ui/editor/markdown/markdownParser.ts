import MarkdownIt, { type MarkdownIt as MarkdownParser, type Token } from "markdown-it";

/**
 * The one parser configuration of Markdown import: CommonMark with tables and
 * strikethrough, raw HTML and bare links recognised, typographic replacements off,
 * single line breaks soft.
 */
export function createMarkdownParser(): MarkdownParser {
  return new MarkdownIt("default", { html: true, linkify: true, typographer: false, breaks: false });
}

let shared: MarkdownParser | null = null;

/** The parser is stateless between calls, so one instance serves every import. */
export function markdownParser(): MarkdownParser {
  shared ??= createMarkdownParser();
  return shared;
}

// The import flow lists a file's images and then converts the same text: the second parse of
// a large file would cost as much as the first, so the tokens of the last text listed wait for
// its conversion, which takes them (they are never kept longer than that one step).
let waiting: { text: string; tokens: Token[] } | null = null;

/** The tokens of a text, front matter removed; `keep` holds them for one later `take`. */
export function parseMarkdown(text: string, use: "keep" | "take"): Token[] {
  if (waiting && waiting.text === text) {
    const { tokens } = waiting;
    if (use === "take") waiting = null;
    return tokens;
  }
  const tokens = markdownParser().parse(stripFrontMatter(text), {});
  waiting = use === "keep" ? { text, tokens } : null;
  return tokens;
}

/**
 * The text after a leading front-matter block: a first line of "---" closed by a later
 * line of "---" (each compared trimmed). Without a closing line the text is unchanged.
 */
export function stripFrontMatter(text: string): string {
  const firstBreak = text.indexOf("\n");
  const firstLine = firstBreak < 0 ? text : text.slice(0, firstBreak);
  if (firstLine.trim() !== "---" || firstBreak < 0) return text;
  let lineStart = firstBreak + 1;
  while (lineStart <= text.length) {
    const lineEnd = text.indexOf("\n", lineStart);
    const end = lineEnd < 0 ? text.length : lineEnd;
    if (text.slice(lineStart, end).trim() === "---") {
      return lineEnd < 0 ? "" : text.slice(lineEnd + 1);
    }
    if (lineEnd < 0) break;
    lineStart = lineEnd + 1;
  }
  return text;
}
