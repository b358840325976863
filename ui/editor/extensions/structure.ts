import type { Node as ProseMirrorNode, ResolvedPos } from "@tiptap/pm/model";
import { Selection, TextSelection, type EditorState } from "@tiptap/pm/state";

/** Helpers shared by the block rules: where the title and the caret's blocks are. */

export function leadingTitle(doc: ProseMirrorNode): ProseMirrorNode | null {
  const first = doc.firstChild;
  return first && first.type.name === "title" ? first : null;
}

/** True when the position lies inside the leading title (its content or its edges). */
export function isInTitle(doc: ProseMirrorNode, pos: number): boolean {
  const title = leadingTitle(doc);
  return title !== null && pos >= 1 && pos <= title.nodeSize - 1;
}

export function caretInTitle(state: EditorState): boolean {
  const { $from } = state.selection;
  return $from.depth >= 1 && $from.index(0) === 0 && leadingTitle(state.doc) !== null;
}

export function titleSelected(state: EditorState): boolean {
  const selection = state.selection as Selection & { node?: ProseMirrorNode };
  return selection.node !== undefined && selection.from === 0 && selection.node.type.name === "title";
}

export interface NodeRange {
  node: ProseMirrorNode;
  /** Position before the node. */
  before: number;
  /** Position after the node. */
  after: number;
  depth: number;
}

export function findAncestor(
  $pos: ResolvedPos,
  test: (node: ProseMirrorNode) => boolean,
): NodeRange | null {
  for (let depth = $pos.depth; depth > 0; depth -= 1) {
    const node = $pos.node(depth);
    if (test(node)) return { node, before: $pos.before(depth), after: $pos.after(depth), depth };
  }
  return null;
}

const ITEM_TYPES = new Set(["listItem", "taskItem"]);
const TABLE_TYPES = new Set(["table", "tableRow", "tableCell", "tableHeader"]);

export function findListItem($pos: ResolvedPos): NodeRange | null {
  return findAncestor($pos, (node) => ITEM_TYPES.has(node.type.name));
}

export function isInTable($pos: ResolvedPos): boolean {
  return findAncestor($pos, (node) => TABLE_TYPES.has(node.type.name)) !== null;
}

/** The top-level block holding the position, or null at the document's top level. */
export function topLevelBlock($pos: ResolvedPos): NodeRange | null {
  if ($pos.depth < 1) return null;
  return { node: $pos.node(1), before: $pos.before(1), after: $pos.after(1), depth: 1 };
}

/** First and last text positions inside a range, or null when it holds no text block. */
export function textBounds(doc: ProseMirrorNode, from: number, to: number): { from: number; to: number } | null {
  const start = Selection.findFrom(doc.resolve(from), 1, true);
  const end = Selection.findFrom(doc.resolve(to), -1, true);
  if (!start || !end || start.from > end.to || start.from < from || end.to > to) return null;
  return { from: start.from, to: end.to };
}

/** The body: from the first text position after the title to the last of the document. */
export function bodyTextBounds(doc: ProseMirrorNode): { from: number; to: number } | null {
  const title = leadingTitle(doc);
  return textBounds(doc, title ? title.nodeSize : 0, doc.content.size);
}

export function textSelectionIfValid(doc: ProseMirrorNode, from: number, to: number): TextSelection | null {
  const $from = doc.resolve(from);
  const $to = doc.resolve(to);
  if (!$from.parent.inlineContent || !$to.parent.inlineContent) return null;
  return TextSelection.create(doc, from, to);
}
