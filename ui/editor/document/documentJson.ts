/** One node of the stored editor document, in ProseMirror's JSON form. */
export interface DocumentMark {
  type: string;
  attrs?: Record<string, unknown>;
}

export interface DocumentNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: DocumentNode[];
  marks?: DocumentMark[];
  text?: string;
  [key: string]: unknown;
}

export interface EditorDocument extends DocumentNode {
  type: "doc";
  content: DocumentNode[];
}

/** A page that nobody has written in yet: an empty title and one empty paragraph. */
export function createEmptyDocument(): EditorDocument {
  return { type: "doc", content: [{ type: "title" }, { type: "paragraph" }] };
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Runs of white space become one space, and the ends are trimmed. */
export function collapseWhitespace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

/** Every non-empty `text` string of the node and its descendants, depth first. */
export function collectTextPieces(node: unknown, pieces: string[] = []): string[] {
  if (!isPlainObject(node)) return pieces;
  if (typeof node.text === "string" && node.text.length > 0) pieces.push(node.text);
  if (Array.isArray(node.content)) {
    for (const child of node.content) collectTextPieces(child, pieces);
  }
  return pieces;
}
