// Where images land: never inside a title, a table or another block.
import type { Node as ProseMirrorNode, ResolvedPos } from "@tiptap/pm/model";
import type { Selection } from "@tiptap/pm/state";

/** After the innermost title or table around the position, else after its top-level block. */
function afterTitleOrTable($pos: ResolvedPos): number | null {
  for (let depth = $pos.depth; depth > 0; depth--) {
    const name = $pos.node(depth).type.name;
    if (name === "title" || name === "table") return $pos.after(depth);
  }
  return null;
}

/**
 * An empty top-level paragraph holding the position (as "/image" leaves it) takes the image in
 * front of it: no empty line is left above the image and the caret stays below it.
 */
function beforeEmptyParagraph($pos: ResolvedPos): number | null {
  if ($pos.depth !== 1) return null;
  const block = $pos.node(1);
  return block.type.name === "paragraph" && block.content.size === 0 ? $pos.before(1) : null;
}

/** Paste and drop: after the block holding the position; between top-level blocks, the document's end. */
export function imageInsertionPoint(doc: ProseMirrorNode, pos: number): number {
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  const special = afterTitleOrTable($pos) ?? beforeEmptyParagraph($pos);
  if (special !== null) return special;
  if ($pos.depth >= 1) return $pos.after(1);
  return doc.content.size;
}

/** A point kept through edits, made a place between top-level blocks again (never inside the title). */
export function blockBoundaryAt(doc: ProseMirrorNode, pos: number): number {
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  if ($pos.depth === 0) return doc.childCount > 0 && $pos.index(0) === 0 ? doc.child(0).nodeSize : $pos.pos;
  return afterTitleOrTable($pos) ?? $pos.after(1);
}

/** The handle's operations: after the block holding the selection's end, or after its start's title or table. */
export function figureInsertionPoint(doc: ProseMirrorNode, selection: Selection): number {
  const special = afterTitleOrTable(selection.$from) ?? (selection.empty ? beforeEmptyParagraph(selection.$from) : null);
  if (special !== null) return special;
  const $to = selection.$to;
  if ($to.depth >= 1) return $to.after(1);
  // A node selection of a top-level block: after that block.
  const after = $to.pos;
  return Math.min(after, doc.content.size);
}
