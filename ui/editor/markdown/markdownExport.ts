// Page documents as Markdown. Loaded on demand (see exportModule.ts): only exports need it.
// The text reads back as the same page and renders as the editor shows it: characters that
// would turn into syntax are escaped, blocks inside list items and quotes are nested under
// their marker, and table cells keep their marks (inline content: markdownInline.ts).
import { isPlainObject } from "../document/documentJson";
import { listStyleFamily, toLetterSequence, toRomanNumeral } from "../document/listNumbering";
import { escapeLabel, linkDestination } from "./markdownEscape";
import { inlineToMarkdown } from "./markdownInline";

export interface SerializeMarkdownOptions {
  /** Underline has no Markdown form; when true it is left out instead of written as <u>. */
  dropUnderline?: boolean;
  /** The link target of a figure's image, from its asset id and normalised extension. */
  imageSourceResolver?: (assetId: string, ext: string) => string;
}

export interface ImageRef {
  assetId: string;
  ext: "png" | "jpg" | "gif" | "webp";
}

type Node = Record<string, unknown>;

export function serializeJsonToMarkdown(node: unknown, options: SerializeMarkdownOptions = {}): string {
  if (!isPlainObject(node)) return "";
  if (node.type !== "doc") return trimBlock(blockToMarkdown(node, options, null));
  return joinBlocks(children(node), options, "document");
}

/** Trimmed, lower case, without one leading "."; "jpeg" is "jpg"; anything but text is "". */
export function normalizeExportExtension(value: unknown): string {
  if (typeof value !== "string") return "";
  let ext = value.trim().toLowerCase();
  if (ext.startsWith(".")) ext = ext.slice(1);
  return ext === "jpeg" ? "jpg" : ext;
}

const EXPORTABLE_EXTENSIONS: ReadonlySet<string> = new Set(["png", "jpg", "gif", "webp"]);

/** The stored images a document shows, each pair of asset id and extension once, in order met. */
export function collectImageRefsFromJson(node: unknown): ImageRef[] {
  const refs: ImageRef[] = [];
  const seen = new Set<string>();
  const visit = (current: unknown) => {
    if (!isPlainObject(current)) return;
    if (current.type === "imageFigure") {
      const attrs = isPlainObject(current.attrs) ? current.attrs : {};
      const assetId = typeof attrs.assetId === "string" ? attrs.assetId : "";
      let ext = normalizeExportExtension(attrs.ext);
      if (ext === "" && typeof attrs.src === "string") ext = extensionOfSource(attrs.src);
      const key = `${assetId}\u0000${ext}`;
      if (assetId !== "" && EXPORTABLE_EXTENSIONS.has(ext) && !seen.has(key)) {
        seen.add(key);
        refs.push({ assetId, ext: ext as ImageRef["ext"] });
      }
    }
    for (const child of children(current)) visit(child);
  };
  visit(node);
  return refs;
}

function extensionOfSource(src: string): string {
  const cut = src.search(/[?#]/);
  const path = cut < 0 ? src : src.slice(0, cut);
  const name = path.slice(path.lastIndexOf("/") + 1);
  return normalizeExportExtension(name.slice(name.lastIndexOf(".") + 1));
}

function children(node: Node): Node[] {
  return Array.isArray(node.content) ? node.content.filter(isPlainObject) : [];
}

function attrsOf(node: Node): Record<string, unknown> {
  return isPlainObject(node.attrs) ? node.attrs : {};
}

/** Blank lines around a block are the joiner's; spaces that end its last line are noise. */
function trimBlock(text: string): string {
  return text.replace(/^\n+/, "").replace(/\s+$/, "");
}

const LIST_TYPES: ReadonlySet<unknown> = new Set(["bulletList", "orderedList", "taskList"]);

/**
 * Sibling blocks, each written and separated by a blank line. Inside a list item a list or a
 * quote may follow a paragraph, and a list another list, directly, which keeps a tight list
 * tight. Two lists in a row would merge into one, so the second takes the other bullet or
 * delimiter.
 */
function joinBlocks(blocks: Node[], options: SerializeMarkdownOptions, place: "document" | "item" | "quote"): string {
  let out = "";
  let previous: Node | null = null;
  let previousMarker: ListMarker | null = null;
  for (const block of blocks) {
    const marker: ListMarker | null = LIST_TYPES.has(block.type) ? listMarker(block, previous, previousMarker) : null;
    const text = trimBlock(blockToMarkdown(block, options, marker));
    if (text === "") continue;
    if (out !== "") out += place === "item" && previous && followsTightly(previous, block) ? "\n" : "\n\n";
    out += text;
    previous = block;
    previousMarker = marker;
  }
  return out;
}

function followsTightly(previous: Node, block: Node): boolean {
  const afterList = LIST_TYPES.has(previous.type) && LIST_TYPES.has(block.type);
  if (!afterList && (previous.type !== "paragraph" || paragraphFence(previous) !== null)) return false;
  if (block.type === "blockquote") return true;
  if (!LIST_TYPES.has(block.type)) return false;
  // Only a list whose first item has text may interrupt a paragraph, and of ordered lists only one that starts at 1.
  const first = children(block)[0];
  const firstBlock = first ? children(first)[0] : undefined;
  if (!firstBlock || firstBlock.type !== "paragraph" || inlineToMarkdown(firstBlock, "paragraph") === "") return false;
  return block.type !== "orderedList" || listStart(attrsOf(block).start) === 1;
}

interface ListMarker {
  /** "-" or "*" for bullets and tasks, "." or ")" after the numbers of ordered lists. */
  symbol: string;
}

function listMarker(list: Node, previous: Node | null, previousMarker: ListMarker | null): ListMarker {
  const ordered = list.type === "orderedList";
  const sameKind = previous !== null && previousMarker !== null && (previous.type === "orderedList") === ordered;
  if (ordered) return { symbol: sameKind && previousMarker.symbol === "." ? ")" : "." };
  return { symbol: sameKind && previousMarker.symbol === "-" ? "*" : "-" };
}

function blockToMarkdown(node: Node, options: SerializeMarkdownOptions, marker: ListMarker | null): string {
  switch (node.type) {
    case "title": {
      // An empty title has nothing to show; a bare "#" would be an empty heading.
      const text = inlineToMarkdown(node, "heading", options);
      return text === "" ? "" : `# ${text}`;
    }
    case "heading": {
      const level = attrsOf(node).level;
      const hashes = "#".repeat(typeof level === "number" && level >= 1 && level <= 6 ? level : 1);
      const text = inlineToMarkdown(node, "heading", options);
      return text === "" ? hashes : `${hashes} ${text}`;
    }
    case "bulletList":
    case "orderedList":
    case "taskList":
      return listLines(node, options, marker ?? { symbol: node.type === "orderedList" ? "." : "-" }).join("\n");
    case "blockquote": {
      const inner = joinBlocks(children(node), options, "quote");
      return quote(inner);
    }
    case "horizontalRule":
      return "---";
    case "table":
      return tableLines(node, options).join("\n");
    case "imageFigure":
      return figureMarkdown(node, options);
    case "paragraph":
      return paragraphMarkdown(node, options);
    default:
      return children(node).some((child) => child.type === "text" || child.type === "hardBreak")
        ? paragraphMarkdown(node, options)
        : joinBlocks(children(node), options, "document");
  }
}

/**
 * A paragraph of unmarked text holding line breaks is what a code block became on import:
 * a fence keeps its lines (and any Markdown in them) as they are.
 */
function paragraphFence(node: Node): string | null {
  const content = children(node);
  if (content.length === 0 || !content.every((child) => child.type === "text" && typeof child.text === "string" && !(Array.isArray(child.marks) && child.marks.length > 0))) return null;
  const text = content.map((child) => child.text as string).join("");
  if (!text.includes("\n") || text.trim() !== text) return null;
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((run) => run.length));
  const fence = "`".repeat(Math.max(3, longest + 1));
  return `${fence}\n${text}\n${fence}`;
}

function paragraphMarkdown(node: Node, options: SerializeMarkdownOptions): string {
  return paragraphFence(node) ?? inlineToMarkdown(node, "paragraph", options);
}

function quote(text: string): string {
  return text
    .split("\n")
    .map((line) => (line.trim() === "" ? ">" : `> ${line}`))
    .join("\n");
}

/** Lines after the first are indented to the item's content column, blank lines left empty. */
function indentItem(first: string, text: string, width: number): string {
  const pad = " ".repeat(width);
  const lines = text.split("\n");
  return lines.map((line, index) => (index === 0 ? `${first}${line}` : line === "" ? "" : `${pad}${line}`)).join("\n");
}

function listLines(list: Node, options: SerializeMarkdownOptions, marker: ListMarker): string[] {
  const lines: string[] = [];
  const addItem = (item: Node, label: string, task: string) => {
    const blocks = children(item);
    const head = blocks[0];
    const width = label.length + 1;
    // The first paragraph goes on the marker's line; anything else starts on the next one.
    const headOnMarkerLine = head?.type === "paragraph" && paragraphFence(head) === null;
    const headText = headOnMarkerLine ? trimBlock(paragraphMarkdown(head, options)) : "";
    const rest = headOnMarkerLine ? blocks.slice(1) : blocks;
    const body = joinBlocks(rest, options, "item");
    // A task marker needs text after it; a character reference stands in for an empty item's.
    const firstLine = task === "" ? headText : `${task} ${headText === "" ? "&#32;" : headText}`;
    if (firstLine === "") {
      lines.push(body === "" ? label : indentItem(label, `\n${body}`, width));
      return;
    }
    const gap = body === "" ? "" : headText !== "" && followsTightly(head, rest[0]) ? "\n" : "\n\n";
    lines.push(indentItem(`${label} `, `${firstLine}${gap}${body}`, width));
  };

  if (list.type === "orderedList") {
    const attrs = attrsOf(list);
    const start = listStart(attrs.start);
    const family = listStyleFamily(attrs.type);
    let k = 0;
    for (const item of children(list)) {
      if (item.type !== "listItem") continue;
      const number = start + k;
      const label = family === "lettered" ? toLetterSequence(number) : family === "roman" ? toRomanNumeral(number) : String(number);
      addItem(item, `${label}${family === "decimal" ? marker.symbol : "."}`, "");
      k += 1;
    }
  } else if (list.type === "taskList") {
    for (const item of children(list)) {
      if (item.type === "taskItem") addItem(item, marker.symbol, attrsOf(item).checked === true ? "[x]" : "[ ]");
    }
  } else {
    for (const item of children(list)) {
      if (item.type === "listItem") addItem(item, marker.symbol, "");
    }
  }
  return lines;
}

function listStart(value: unknown): number {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : Number.NaN;
  return Number.isFinite(number) ? number : 1;
}

function tableLines(table: Node, options: SerializeMarkdownOptions): string[] {
  const rows = children(table)
    .filter((row) => row.type === "tableRow")
    .map((row) => children(row).map((cell) => cellMarkdown(cell, options)))
    .filter((cells) => cells.length > 0);
  if (rows.length === 0) return [];
  const columns = Math.max(...rows.map((cells) => cells.length));
  const line = (cells: string[]) => `| ${[...cells, ...Array<string>(columns - cells.length).fill("")].join(" | ")} |`;
  return [line(rows[0]), line(Array<string>(columns).fill("---")), ...rows.slice(1).map(line)];
}

/** A cell is one line: its paragraphs' inline content, kept apart by line breaks. */
function cellMarkdown(cell: Node, options: SerializeMarkdownOptions): string {
  const blocks = children(cell);
  const inline = blocks.every((block) => block.type === "paragraph") ? blocks : [cell];
  return inline
    .map((block) => inlineToMarkdown(block, "cell", options).trim())
    .filter((text) => text !== "")
    .join("<br>");
}

function figureMarkdown(figure: Node, options: SerializeMarkdownOptions): string {
  const attrs = attrsOf(figure);
  const assetId = typeof attrs.assetId === "string" ? attrs.assetId : "";
  const ext = normalizeExportExtension(attrs.ext);
  const target = options.imageSourceResolver
    ? options.imageSourceResolver(assetId, ext)
    : ext !== ""
      ? `assets/${assetId}.${ext}`
      : "";
  const alt = typeof attrs.alt === "string" ? attrs.alt : "";
  const captionNode = children(figure).find((child) => child.type === "figcaption");
  // The caption is italic as a whole, so a mark of its own inside it is one run with it.
  const caption = captionNode ? inlineToMarkdown(captionNode, "paragraph", { ...options, extraMark: "italic" }).trim() : "";
  const image = assetId !== "" ? `![${escapeLabel(alt)}](${target === "" ? "" : linkDestination(target)})` : "";
  if (image !== "" && caption !== "") return `${image}\n\n${caption}`;
  if (image !== "") return image;
  return caption;
}

