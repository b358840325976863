import type { Transaction } from "@tiptap/pm/state";
import { listStyleFamily, listTypeOfFamily, nextListFamily } from "../document/listNumbering";
import { findAncestor } from "./structure";

const LIST_TYPES = new Set(["bulletList", "orderedList", "taskList"]);

/** The innermost list of any kind around the selection start. */
export function innermostList(tr: Pick<Transaction, "selection">) {
  return findAncestor(tr.selection.$from, (node) => LIST_TYPES.has(node.type.name));
}

/**
 * After an item moved a level, the innermost ordered list around the caret takes the
 * style after that of the next ordered list out: numbers, then letters, then roman.
 */
export function adjustNestedNumbering(tr: Transaction): void {
  const { $from } = tr.selection;
  const ordered: Array<{ depth: number }> = [];
  for (let depth = 1; depth <= $from.depth; depth += 1) {
    if ($from.node(depth).type.name === "orderedList") ordered.push({ depth });
  }
  if (ordered.length < 2) return;
  const inner = ordered[ordered.length - 1];
  const outer = ordered[ordered.length - 2];
  const innerNode = $from.node(inner.depth);
  const wanted = nextListFamily(listStyleFamily($from.node(outer.depth).attrs.type));
  if (listStyleFamily(innerNode.attrs.type) === wanted) return;
  tr.setNodeMarkup($from.before(inner.depth), undefined, { ...innerNode.attrs, type: listTypeOfFamily(wanted) });
}

/**
 * Gives the ordered list around the caret the wanted type. When the caret's item is not
 * the list's first, the list is split before it so the earlier items keep their style.
 */
export function applyListTypeAtCaret(tr: Transaction, type: string): void {
  const list = findAncestor(tr.selection.$from, (node) => node.type.name === "orderedList");
  if (!list || list.node.attrs.type === type) return;
  const $from = tr.selection.$from;
  const index = $from.index(list.depth);
  if (index === 0) {
    tr.setNodeMarkup(list.before, undefined, { ...list.node.attrs, type });
    return;
  }
  tr.split($from.posAtIndex(index, list.depth), 1);
  const split = findAncestor(tr.selection.$from, (node) => node.type.name === "orderedList");
  if (split) tr.setNodeMarkup(split.before, undefined, { ...split.node.attrs, type });
}
