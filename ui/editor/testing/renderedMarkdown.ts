// Markdown as a reader sees it once rendered, for tests that compare two texts by their looks.
import { createMarkdownParser } from "../markdown/markdownParser";

const parser = createMarkdownParser();

/** The text rendered with the import's parser settings, in the canonical form below. */
export function renderedMarkdown(markdown: string): string {
  return canonicalHtml(parser.render(markdown));
}

const INLINE_TAGS = new Set(["strong", "em", "a", "u", "mark", "code", "s"]);
const ATOMIC_TAGS = new Set(["img", "br"]);

/**
 * The rendering as a reader sees it: white space collapsed, paragraphs directly inside list
 * items left out (a page does not hold whether a list is tight), and inline formatting as
 * the set of tags around each piece of text, so nesting order and split tags do not count.
 */
export function canonicalHtml(html: string): string {
  const out: string[] = [];
  const inline: string[] = [];
  const blocks: string[] = [];
  let run = "";
  let runKey = "";
  const flush = () => {
    const text = run.replace(/\s+/g, " ").trim();
    if (text !== "") out.push(`{${runKey}}${text}`);
    run = "";
  };
  const key = () => [...new Set(inline)].sort().join(" ");
  for (const part of html.match(/<[^>]*>|[^<]+/g) ?? []) {
    if (!part.startsWith("<")) {
      const k = key();
      if (k !== runKey && run.trim() !== "") flush();
      if (k !== runKey) run = run.trim() === "" ? "" : run;
      runKey = k;
      run += part;
      continue;
    }
    const closing = part.startsWith("</");
    // <b> and <i> look as <strong> and <em> do.
    const tag = /^<\/?([a-zA-Z0-9]+)/.exec(part)?.[1].toLowerCase() ?? "";
    const name = tag === "b" ? "strong" : tag === "i" ? "em" : tag;
    if (INLINE_TAGS.has(name)) {
      if (closing) {
        const open = [...inline].reverse().findIndex((entry) => new RegExp(`^<${name}[\\s>]`).test(entry));
        if (open >= 0) inline.splice(inline.length - 1 - open, 1);
      }
      else inline.push(tag === name ? part : `<${name}>`);
      continue;
    }
    flush();
    if (ATOMIC_TAGS.has(name)) {
      out.push(`{${key()}}${part}`);
      continue;
    }
    if (closing) {
      blocks.pop();
      if (name === "p" && blocks[blocks.length - 1] === "li") continue;
    } else {
      if (name === "p" && blocks[blocks.length - 1] === "li") {
        blocks.push(name);
        continue;
      }
      if (name !== "hr") blocks.push(name);
    }
    out.push(part);
  }
  flush();
  return out.join("\n");
}

