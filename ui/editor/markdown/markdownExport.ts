// Page documents as Markdown. Loaded on demand (see exportModule.ts): only exports need it.
// The output is plain on purpose: no character is escaped, marks become simple wrappers, and
// list items, table cells and captions are flattened to one line each.
import { isPlainObject } from "../document/documentJson";
import { listStyleFamily, toLetterSequence, toRomanNumeral } from "../document/listNumbering";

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
  if (node.type !== "doc") return blockToMarkdown(node, options).trim();
  return children(node)
    .map((child) => blockToMarkdown(child, options).trim())
    .filter((text) => text !== "")
    .join("\n\n");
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

function blockToMarkdown(node: Node, options: SerializeMarkdownOptions): string {
  switch (node.type) {
    case "title": {
      const text = inlineText(node, options);
      return text === "" ? "#" : `# ${text}`;
    }
    case "heading": {
      const level = attrsOf(node).level;
      const hashes = "#".repeat(typeof level === "number" && level >= 1 && level <= 6 ? level : 1);
      const text = inlineText(node, options);
      return text === "" ? hashes : `${hashes} ${text}`;
    }
    case "bulletList":
    case "orderedList":
    case "taskList":
      return listLines(node, 0, options).join("\n");
    case "blockquote": {
      const parts = children(node)
        .map((child) => blockToMarkdown(child, options).trim())
        .filter((text) => text !== "")
        .map(quote);
      return parts.length > 0 ? parts.join("\n>\n") : quote(inlineText(node, options));
    }
    case "horizontalRule":
      return "---";
    case "table":
      return tableLines(node, options).join("\n");
    case "imageFigure":
      return figureMarkdown(node, options);
    default:
      return inlineText(node, options);
  }
}

function quote(text: string): string {
  return text
    .split("\n")
    .map((line) => (line.trim() === "" ? ">" : `> ${line}`))
    .join("\n");
}

/** The node's own inline content with marks; when that is empty, its plain text. */
function inlineText(node: Node, options: SerializeMarkdownOptions): string {
  const inline = inlineMarkdown(node, options).trim();
  return inline !== "" ? inline : plainText(node);
}

function plainText(node: Node): string {
  const pieces: string[] = [];
  const visit = (current: Node) => {
    if (current.type === "text" && typeof current.text === "string") pieces.push(current.text);
    for (const child of children(current)) visit(child);
  };
  visit(node);
  return pieces.join("").replace(/\s+/g, " ").trim();
}

function inlineMarkdown(node: Node, options: SerializeMarkdownOptions): string {
  let out = "";
  for (const child of children(node)) {
    if (child.type === "hardBreak") out += "  \n";
    else if (child.type === "text" && typeof child.text === "string") out += markedText(child.text, child.marks, options);
  }
  return out;
}

function markName(mark: unknown): string {
  if (!isPlainObject(mark)) return "";
  const type = mark.type;
  if (typeof type === "string") return type.toLowerCase();
  if (isPlainObject(type) && typeof type.name === "string") return type.name.toLowerCase();
  return "";
}

/** Each mark wraps the text once, in the listed order, so the last mark is outermost. */
function markedText(text: string, marks: unknown, options: SerializeMarkdownOptions): string {
  if (!Array.isArray(marks)) return text;
  let out = text;
  for (const mark of marks) {
    switch (markName(mark)) {
      case "bold":
        out = `**${out}**`;
        break;
      case "italic":
        out = `*${out}*`;
        break;
      case "underline":
        if (!options.dropUnderline) out = `<u>${out}</u>`;
        break;
      case "highlight":
        out = `<mark>${out}</mark>`;
        break;
      case "link": {
        const href = isPlainObject(mark) && isPlainObject(mark.attrs) && typeof mark.attrs.href === "string" ? mark.attrs.href : "";
        out = `[${out}](${href})`;
        break;
      }
      default:
        break;
    }
  }
  return out;
}

const LIST_TYPES: ReadonlySet<unknown> = new Set(["bulletList", "orderedList", "taskList"]);

function listLines(list: Node, depth: number, options: SerializeMarkdownOptions): string[] {
  const lines: string[] = [];
  const indent = "  ".repeat(depth);
  const addItem = (item: Node, marker: string) => {
    const texts = children(item)
      .filter((child) => !LIST_TYPES.has(child.type))
      .map((child) => inlineText(child, options))
      .filter((text) => text !== "");
    lines.push(texts.length > 0 ? `${indent}${marker} ${texts.join(" ")}` : `${indent}${marker}`);
    for (const child of children(item)) {
      if (LIST_TYPES.has(child.type)) lines.push(...listLines(child, depth + 1, options));
    }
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
      addItem(item, `${label}.`);
      k += 1;
    }
  } else if (list.type === "taskList") {
    for (const item of children(list)) {
      if (item.type === "taskItem") addItem(item, attrsOf(item).checked === true ? "- [x]" : "- [ ]");
    }
  } else {
    for (const item of children(list)) {
      if (item.type === "listItem") addItem(item, "-");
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
    .map((row) => children(row).map((cell) => inlineText(cell, options)))
    .filter((cells) => cells.length > 0);
  if (rows.length === 0) return [];
  const columns = Math.max(...rows.map((cells) => cells.length));
  const line = (cells: string[]) => `| ${[...cells, ...Array<string>(columns - cells.length).fill("")].join(" | ")} |`;
  return [line(rows[0]), line(Array<string>(columns).fill("---")), ...rows.slice(1).map(line)];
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
  const caption = captionNode ? inlineMarkdown(captionNode, options).trim() : "";
  const image = assetId !== "" ? `![${alt}](${target})` : "";
  if (image !== "" && caption !== "") return `${image}\n\n*${caption}*`;
  if (image !== "") return image;
  return caption !== "" ? `*${caption}*` : "";
}
