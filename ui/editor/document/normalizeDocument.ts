import { createEmptyDocument, isPlainObject, type DocumentNode, type EditorDocument } from "./documentJson";

/**
 * Brings any stored value into the shape the editor expects: a `doc` whose first
 * node is the title and which holds at least one more block. Nothing is removed and
 * nothing below the top level is touched.
 */
export function normalizeDocument(value: unknown): EditorDocument {
  if (!isPlainObject(value) || value.type !== "doc" || !Array.isArray(value.content)) {
    return createEmptyDocument();
  }
  if (value.content.length === 0) return createEmptyDocument();

  const content = [...value.content] as DocumentNode[];
  const first: unknown = content[0];
  if (isPlainObject(first) && first.type === "title") {
    // already in place
  } else if (isPlainObject(first) && (isLevelOneHeading(first) || first.type === "paragraph")) {
    const { attrs: _dropped, ...rest } = first;
    content[0] = { ...rest, type: "title" } as DocumentNode;
  } else {
    content.unshift({ type: "title" });
  }
  if (content.length < 2) content.push({ type: "paragraph" });

  return { ...value, type: "doc", content } as EditorDocument;
}

function isLevelOneHeading(node: Record<string, unknown>): boolean {
  return node.type === "heading" && isPlainObject(node.attrs) && node.attrs.level === 1;
}
