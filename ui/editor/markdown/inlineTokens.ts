import type { Token } from "markdown-it";
import type { DocumentMark, DocumentNode } from "../document/documentJson";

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

/** An image written back as Markdown text, for images that do not become figures. */
export function imageAsMarkdownText(image: Token): string {
  const alt = imageAltText(image);
  const src = String(image.attrGet("src") ?? "");
  return src === "" ? `![${alt}]` : `![${alt}](${src})`;
}

const MARK_OF_HTML_TAG: Readonly<Record<string, { type: string; open: boolean }>> = {
  "<u>": { type: "underline", open: true },
  "</u>": { type: "underline", open: false },
  "<mark>": { type: "highlight", open: true },
  "</mark>": { type: "highlight", open: false },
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
        const href = String(token.attrGet("href") ?? "");
        if (href !== "") marks.push({ type: "link", attrs: { href } });
        break;
      }
      case "link_close":
        closeMark("link");
        break;
      case "image":
        pushText(imageAsMarkdownText(token));
        break;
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
