import type { Token } from "markdown-it";
import type { DocumentMark, DocumentNode } from "../document/documentJson";
import { escapeLabel, linkDestination } from "./markdownEscape";

/**
 * The link class of an image kept as its Markdown text (its file is not in the store): the
 * export writes such text back as it came instead of escaping it. The link goes to the image
 * itself, or, with the second class, to where the image's enclosing link went.
 */
export const MARKDOWN_IMAGE_CLASS = "markdown-image";
export const MARKDOWN_IMAGE_IN_LINK_CLASS = "markdown-image-in-link";

/** The alt text as markdown-it renders it: the label's text with its markup left out. */
export function imageAltText(image: Token): string {
  let out = "";
  for (const child of image.children ?? []) {
    if (child.type === "text" || child.type === "html_inline" || child.type === "code_inline") out += child.content;
    else if (child.type === "image") out += imageAltText(child);
    else if (child.type === "softbreak" || child.type === "hardbreak") out += "\n";
  }
  return out;
}

/**
 * An image written back as Markdown text, for images that do not become figures. The label
 * and the source are written in forms that read back as the same image.
 */
export function imageAsMarkdownText(image: Token): string {
  const alt = imageAltText(image);
  const src = String(image.attrGet("src") ?? "");
  return `![${escapeLabel(alt)}](${src === "" ? "" : linkDestination(src)})`;
}

/** The marks of an image's Markdown text: the open marks, with the link saying what the text is. */
function markdownImageMarks(open: DocumentMark[], src: string): DocumentMark[] {
  const link = open.find((mark) => mark.type === "link");
  if (link) return open.map((mark) => (mark === link ? { type: "link", attrs: { ...link.attrs, class: MARKDOWN_IMAGE_IN_LINK_CLASS } } : mark));
  return [{ type: "link", attrs: { href: src, class: MARKDOWN_IMAGE_CLASS } }, ...open];
}

/** A paragraph's lone image that has no stored file, as its Markdown text. */
export function markdownImageTextNode(image: Token): DocumentNode {
  return { type: "text", text: imageAsMarkdownText(image), marks: markdownImageMarks([], String(image.attrGet("src") ?? "")) };
}

const MARK_OF_HTML_TAG: Readonly<Record<string, { type: string; open: boolean }>> = {
  "<u>": { type: "underline", open: true },
  "</u>": { type: "underline", open: false },
  "<mark>": { type: "highlight", open: true },
  "</mark>": { type: "highlight", open: false },
  "<strong>": { type: "bold", open: true },
  "</strong>": { type: "bold", open: false },
  "<b>": { type: "bold", open: true },
  "</b>": { type: "bold", open: false },
  "<em>": { type: "italic", open: true },
  "</em>": { type: "italic", open: false },
  "<i>": { type: "italic", open: true },
  "</i>": { type: "italic", open: false },
};
export const HARD_BREAK_TAGS: ReadonlySet<string> = new Set(["<br>", "<br/>", "<br />"]);

/**
 * The marks open at a point of an inline run. Marks are opened and closed like a stack, and
 * closing removes the most recently opened mark of that type. A text node carries each open
 * type once (a type opened twice, as in nested emphasis, would make an invalid mark set), in
 * the order the types were first opened, with the innermost mark of each type. Every step is
 * constant time, so deeply nested emphasis costs no more than flat text.
 */
class MarkStack {
  private readonly open = new Map<string, DocumentMark[]>();
  private readonly order: string[] = [];
  private current: DocumentMark[] | null = null;

  push(mark: DocumentMark): void {
    const stack = this.open.get(mark.type);
    if (stack) stack.push(mark);
    else {
      this.open.set(mark.type, [mark]);
      this.order.push(mark.type);
    }
    this.current = null;
  }

  close(type: string): void {
    const stack = this.open.get(type);
    if (!stack) return;
    stack.pop();
    if (stack.length === 0) {
      this.open.delete(type);
      this.order.splice(this.order.indexOf(type), 1);
    }
    this.current = null;
  }

  /** A fresh copy for one text node; empty when nothing is open. */
  marks(): DocumentMark[] {
    this.current ??= this.order.map((type) => {
      const stack = this.open.get(type)!;
      return stack[stack.length - 1];
    });
    return this.current.map((mark) => (mark.attrs ? { type: mark.type, attrs: { ...mark.attrs } } : { type: mark.type }));
  }
}

/** An inline token run as document nodes, marks applied as `MarkStack` describes. */
export function convertInlineTokens(tokens: readonly Token[]): DocumentNode[] {
  const nodes: DocumentNode[] = [];
  const marks = new MarkStack();
  const pushText = (text: string) => {
    if (text === "") return;
    const node: DocumentNode = { type: "text", text };
    const current = marks.marks();
    if (current.length > 0) node.marks = current;
    nodes.push(node);
  };
  const closeMark = (type: string) => marks.close(type);

  for (const token of tokens) {
    switch (token.type) {
      case "text":
      case "code_inline":
        pushText(token.content);
        break;
      case "softbreak":
        pushText(" ");
        break;
      case "hardbreak":
        nodes.push({ type: "hardBreak" });
        break;
      case "strong_open":
        marks.push({ type: "bold" });
        break;
      case "strong_close":
        closeMark("bold");
        break;
      case "em_open":
        marks.push({ type: "italic" });
        break;
      case "em_close":
        closeMark("italic");
        break;
      case "link_open": {
        // An empty target is still a link (it renders as one), and its title is kept.
        const href = String(token.attrGet("href") ?? "");
        const title = token.attrGet("title");
        marks.push({ type: "link", attrs: title ? { href, title } : { href } });
        break;
      }
      case "link_close":
        closeMark("link");
        break;
      case "image": {
        const node: DocumentNode = { type: "text", text: imageAsMarkdownText(token) };
        node.marks = markdownImageMarks(marks.marks(), String(token.attrGet("src") ?? ""));
        nodes.push(node);
        break;
      }
      case "html_inline": {
        const tag = token.content.trim().toLowerCase();
        if (HARD_BREAK_TAGS.has(tag)) {
          nodes.push({ type: "hardBreak" });
        } else {
          const mark = MARK_OF_HTML_TAG[tag];
          if (mark?.open) marks.push({ type: mark.type });
          else if (mark) closeMark(mark.type);
        }
        break;
      }
      default:
        // Strikethrough and anything else: the text inside stays, unmarked.
        break;
    }
  }
  return nodes;
}
