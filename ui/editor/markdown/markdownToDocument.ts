import type { Token } from "markdown-it";
import { mendBlockIds } from "../document/blockId";
import { collapseWhitespace, type DocumentNode, type EditorDocument } from "../document/documentJson";
import { convertInlineTokens, HARD_BREAK_TAGS, imageAltText, markdownImageTextNode } from "./inlineTokens";
import { parseMarkdown } from "./markdownParser";

/** A stored image standing for a Markdown image source. */
export interface ResolvedMarkdownImage {
  assetId: string;
  ext: string;
  mime: string;
  width?: number | null;
  height?: number | null;
}

export interface MarkdownToDocumentOptions {
  /** The title when the text has no usable level-1 heading. */
  titleFallback?: string;
  /** Asked for each image standing alone in its paragraph, with its normalised source and alt text. */
  resolveImage?: (src: string, alt: string) => ResolvedMarkdownImage | null | undefined;
}

export interface MarkdownDocument {
  title: string;
  doc: EditorDocument;
}

interface Context {
  tokens: Token[];
  resolveImage?: MarkdownToDocumentOptions["resolveImage"];
  /** The inline tokens of each converted level-1 heading, for the title rule. */
  headings: WeakMap<DocumentNode, readonly Token[]>;
}

/** Markdown text as a page document: a title node, then the converted blocks, every block with an id. */
export function markdownToDocument(markdown: string, options: MarkdownToDocumentOptions = {}): MarkdownDocument {
  const tokens = parseMarkdown(markdown, "take");
  const context: Context = { tokens, resolveImage: options.resolveImage, headings: new WeakMap() };
  const { nodes } = convertBlocks(context, 0);

  let title = "";
  const body: DocumentNode[] = [];
  for (const node of nodes) {
    if (title === "" && node.type === "heading" && node.attrs?.level === 1) {
      const children = context.headings.get(node) ?? [];
      title = headingTitleText(children);
      // The title is text only: images in the heading (a README's badges) stay in the page,
      // in a paragraph of their own where the heading stood.
      const images = headingImages(context, children);
      if (images) body.push(images);
      continue;
    }
    body.push(node);
  }
  if (title === "") title = options.titleFallback?.trim() ?? "";

  const titleNode: DocumentNode = title === "" ? { type: "title" } : { type: "title", content: [{ type: "text", text: title }] };
  const content = [titleNode, ...body];
  if (content.length < 2) content.push({ type: "paragraph" });
  const doc: EditorDocument = { type: "doc", content };
  mendBlockIds(doc, { fillMissing: true });
  return { title, doc };
}

/**
 * A heading's title text: its text, code spans and link texts, line breaks as spaces, white space
 * collapsed; images and raw HTML tags give nothing.
 */
function headingTitleText(children: readonly Token[]): string {
  let out = "";
  for (const child of children) {
    if (child.type === "text" || child.type === "code_inline") out += child.content;
    else if (child.type === "softbreak" || child.type === "hardbreak") out += " ";
    else if (child.type === "html_inline" && HARD_BREAK_TAGS.has(child.content.trim().toLowerCase())) out += " ";
  }
  return collapseWhitespace(out);
}

/** The images of a heading, with the marks around them (a badge's link), as one paragraph. */
function headingImages(context: Context, children: readonly Token[]): DocumentNode | null {
  const images = children.filter((child) => child.type === "image");
  if (images.length === 0) return null;
  // A lone image is treated as one alone in its paragraph: a stored image becomes a figure.
  if (images.length === 1) {
    const image = images[0];
    const src = String(image.attrGet("src") ?? "");
    const alt = imageAltText(image);
    const resolved = context.resolveImage?.(src, alt);
    if (resolved) return imageFigure(resolved, alt);
  }
  const kept = children.filter((child) => child.type !== "text" && child.type !== "code_inline" && child.type !== "softbreak" && child.type !== "hardbreak");
  const inline = convertInlineTokens(kept).filter((node) => node.type === "text");
  const content: DocumentNode[] = [];
  inline.forEach((node, index) => {
    if (index > 0) content.push({ type: "text", text: " " });
    content.push(node);
  });
  return content.length > 0 ? { type: "paragraph", content } : null;
}

/**
 * Converts the block sequence that starts at `start` and ends before the first closing
 * token of an enclosing construct (or the end of the stream). Each construct consumes its
 * own closing token, so the whole stream is walked once.
 */
function convertBlocks(context: Context, start: number): { nodes: DocumentNode[]; next: number } {
  const { tokens } = context;
  const nodes: DocumentNode[] = [];
  let i = start;
  while (i < tokens.length) {
    const token = tokens[i];
    if (token.nesting === -1) break;
    switch (token.type) {
      case "heading_open": {
        const level = Number.parseInt(token.tag.slice(1), 10);
        const heading: DocumentNode = { type: "heading", attrs: { level: Number.isInteger(level) ? level : 1 } };
        const children = inlineChildren(tokens[i + 1]);
        setInline(heading, children);
        if (heading.attrs?.level === 1) context.headings.set(heading, children);
        nodes.push(heading);
        i = skipPast(tokens, i);
        break;
      }
      case "paragraph_open":
        nodes.push(convertParagraph(context, tokens[i + 1]));
        i = skipPast(tokens, i);
        break;
      case "hr":
        nodes.push({ type: "horizontalRule" });
        i += 1;
        break;
      case "blockquote_open": {
        const inner = convertBlocks(context, i + 1);
        nodes.push({ type: "blockquote", content: inner.nodes.length > 0 ? inner.nodes : [{ type: "paragraph" }] });
        i = inner.next + 1;
        break;
      }
      case "bullet_list_open":
      case "ordered_list_open": {
        const list = convertList(context, i);
        nodes.push(list.node);
        i = list.next;
        break;
      }
      case "table_open": {
        const table = convertTable(tokens, i);
        nodes.push(table.node);
        i = table.next;
        break;
      }
      case "fence":
      case "code_block":
        nodes.push(textParagraph(token.content.trim()));
        i += 1;
        break;
      default:
        // HTML blocks and anything unknown give nothing; an unknown container is skipped whole.
        i = token.nesting === 1 ? skipPast(tokens, i) : i + 1;
        break;
    }
  }
  return { nodes, next: i };
}

/** The index after the closing token that matches the opening token at `open`. */
function skipPast(tokens: readonly Token[], open: number): number {
  let depth = 0;
  for (let i = open; i < tokens.length; i++) {
    depth += tokens[i].nesting;
    if (depth === 0) return i + 1;
  }
  return tokens.length;
}

function inlineChildren(token: Token | undefined): Token[] {
  return token?.type === "inline" ? (token.children ?? []) : [];
}

function setInline(node: DocumentNode, children: readonly Token[]): DocumentNode {
  const content = convertInlineTokens(children);
  if (content.length > 0) node.content = content;
  return node;
}

function textParagraph(text: string): DocumentNode {
  return text === "" ? { type: "paragraph" } : { type: "paragraph", content: [{ type: "text", text }] };
}

function convertParagraph(context: Context, inline: Token | undefined): DocumentNode {
  const children = inlineChildren(inline);
  const meaningful = children.filter((child) => !(child.type === "softbreak" || (child.type === "text" && child.content.trim() === "")));
  if (meaningful.length === 1 && meaningful[0].type === "image") {
    const image = meaningful[0];
    const src = String(image.attrGet("src") ?? "");
    const alt = imageAltText(image);
    const resolved = context.resolveImage?.(src, alt);
    if (resolved) return imageFigure(resolved, alt);
    return { type: "paragraph", content: [markdownImageTextNode(image)] };
  }
  return setInline({ type: "paragraph" }, children);
}

function imageFigure(image: ResolvedMarkdownImage, alt: string): DocumentNode {
  return {
    type: "imageFigure",
    attrs: {
      assetId: image.assetId,
      ext: image.ext,
      mime: image.mime,
      alt,
      align: "left",
      widthPct: 100,
      naturalWidth: image.width ?? null,
      naturalHeight: image.height ?? null,
      cropX: null,
      cropY: null,
      cropW: null,
      cropH: null,
    },
    content: [{ type: "figcaption" }],
  };
}

const TASK_MARKER = /^\s*\[([ xX])\]\s+/;

interface ListItem {
  content: DocumentNode[];
  task: boolean;
  checked: boolean;
}

function convertList(context: Context, open: number): { node: DocumentNode; next: number } {
  const { tokens } = context;
  const ordered = tokens[open].type === "ordered_list_open";
  const items: ListItem[] = [];
  let i = open + 1;
  while (i < tokens.length && tokens[i].nesting !== -1) {
    if (tokens[i].type !== "list_item_open") {
      i = tokens[i].nesting === 1 ? skipPast(tokens, i) : i + 1;
      continue;
    }
    const inner = convertBlocks(context, i + 1);
    items.push(listItem(inner.nodes, writtenTaskMarker(tokens, i)));
    i = inner.next + 1;
  }
  const next = i + 1;

  if (ordered) {
    const node: DocumentNode = { type: "orderedList", content: items.map((item) => ({ type: "listItem", content: item.content })) };
    const start = Number.parseInt(String(tokens[open].attrGet("start") ?? ""), 10);
    // A list may start at 0 too; only the default 1 is left out.
    if (Number.isInteger(start) && start !== 1) node.attrs = { start };
    return { node, next };
  }
  if (items.length > 0 && items.every((item) => item.task)) {
    return {
      node: { type: "taskList", content: items.map((item) => ({ type: "taskItem", attrs: { checked: item.checked }, content: item.content })) },
      next,
    };
  }
  return { node: { type: "bulletList", content: items.map((item) => ({ type: "listItem", content: item.content })) }, next };
}

/**
 * Whether the item that opens at `open` starts with a task marker as written, so that an
 * escaped "\[ ]" stays text.
 */
function writtenTaskMarker(tokens: readonly Token[], open: number): boolean {
  return tokens[open + 1]?.type === "paragraph_open" && tokens[open + 2]?.type === "inline" && TASK_MARKER.test(tokens[open + 2].content);
}

/** An item's blocks, led by a paragraph, with a task marker at its start taken off. */
function listItem(blocks: DocumentNode[], marked: boolean): ListItem {
  const content = blocks.length > 0 ? blocks : [{ type: "paragraph" }];
  if (content[0].type !== "paragraph") content.unshift({ type: "paragraph" });
  const paragraph = content[0];
  const inline = paragraph.content ?? [];
  const textIndex = inline.findIndex((node) => node.type === "text");
  const match = !marked || textIndex < 0 ? null : TASK_MARKER.exec(inline[textIndex].text ?? "");
  if (!match) return { content, task: false, checked: false };

  const rest = (inline[textIndex].text ?? "").slice(match[0].length);
  if (rest === "") inline.splice(textIndex, 1);
  else inline[textIndex] = { ...inline[textIndex], text: rest };
  if (inline.length === 0) delete paragraph.content;
  return { content, task: true, checked: match[1] !== " " };
}

function convertTable(tokens: readonly Token[], open: number): { node: DocumentNode; next: number } {
  const rows: DocumentNode[] = [];
  let row: DocumentNode | null = null;
  let i = open + 1;
  let depth = 1;
  for (; i < tokens.length && depth > 0; i++) {
    const token = tokens[i];
    depth += token.nesting;
    if (token.type === "tr_open") {
      row = { type: "tableRow", content: [] };
      rows.push(row);
    } else if ((token.type === "th_open" || token.type === "td_open") && row) {
      const paragraph = setInline({ type: "paragraph" }, inlineChildren(tokens[i + 1]));
      row.content!.push({ type: token.type === "th_open" ? "tableHeader" : "tableCell", content: [paragraph] });
    }
  }
  for (const tableRow of rows) if (tableRow.content!.length === 0) delete tableRow.content;
  return { node: rows.length > 0 ? { type: "table", content: rows } : { type: "table" }, next: i };
}
