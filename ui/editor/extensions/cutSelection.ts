import type { Node as ProseMirrorNode, ResolvedPos } from "@tiptap/pm/model";
import type { Mappable } from "@tiptap/pm/transform";
import { NodeSelection, Selection, TextSelection, type EditorState } from "@tiptap/pm/state";
import { collapseWhitespace } from "../document/documentJson";
import { currentBlockText } from "./selectAll";
import { findListItem, textBounds, type NodeRange } from "./structure";

interface ItemBounds extends NodeRange {
  textFrom: number;
  textTo: number;
}

/**
 * Before a cut, a selection that covers whole list items is widened to the items
 * themselves, so the items are cut and no empty item is left behind.
 * Returns null when the selection stays as it is.
 */
export function widenCutSelection(state: EditorState): Selection | null {
  const { doc, selection } = state;
  if (selection.empty) return null;
  const startItem = itemBounds(doc, findListItem(selection.$from));
  const endItem = itemBounds(doc, findListItem(selection.$to));
  if (!startItem && !endItem) return null;

  const spansTwoItems = startItem !== null && endItem !== null && startItem.before !== endItem.before;
  let from = selection.from;
  let to = selection.to;
  let startMoved = false;
  let endMoved = false;

  if (startItem) {
    const leading = doc.textBetween(Math.min(startItem.textFrom, from), from, " ", " ");
    if (leading.trim() === "" || (spansTwoItems && from === startItem.textFrom + 1)) {
      from = startItem.before;
      startMoved = true;
    }
  }
  if (endItem) {
    const trailing = doc.textBetween(to, Math.max(endItem.textTo, to), " ", " ");
    if (trailing.trim() === "" || (spansTwoItems && to === endItem.textTo - 1)) {
      to = endItem.after;
      endMoved = true;
    }
  }

  if (!startMoved && !endMoved && startItem && endItem && !spansTwoItems) {
    const block = currentBlockText(state);
    const isBlockText = block !== null && block.from === selection.from && block.to === selection.to;
    const selectedText = collapseWhitespace(doc.textBetween(selection.from, selection.to, " ", " "));
    const itemText = collapseWhitespace(doc.textBetween(startItem.textFrom, startItem.textTo, " ", " "));
    if (isBlockText || selectedText === itemText) {
      from = startItem.before;
      to = startItem.after;
    }
  }

  if (from === selection.from && to === selection.to) return null;
  const single = startItem && from === startItem.before && to === startItem.after ? startItem : null;
  if (single) return NodeSelection.create(doc, single.before);
  if (endItem && from === endItem.before && to === endItem.after) return NodeSelection.create(doc, endItem.before);
  return itemRangeSelection(doc, from, to);
}

function itemBounds(doc: ProseMirrorNode, item: NodeRange | null): ItemBounds | null {
  if (!item) return null;
  const text = textBounds(doc, item.before, item.after);
  return text ? { ...item, textFrom: text.from, textTo: text.to } : null;
}

/**
 * A text-like selection whose ends may sit between list items. Cutting it removes the
 * covered items whole; clamping the ends back into the items' text would cut only
 * their text and leave an empty item behind.
 */
export class ItemRangeSelection extends Selection {
  constructor($anchor: ResolvedPos, $head: ResolvedPos) {
    super($anchor, $head);
  }

  map(doc: ProseMirrorNode, mapping: Mappable): Selection {
    return TextSelection.between(doc.resolve(mapping.map(this.anchor)), doc.resolve(mapping.map(this.head)));
  }

  eq(other: Selection): boolean {
    return other instanceof ItemRangeSelection && other.anchor === this.anchor && other.head === this.head;
  }

  toJSON(): { type: string; anchor: number; head: number } {
    return { type: "text", anchor: this.anchor, head: this.head };
  }
}

function itemRangeSelection(doc: ProseMirrorNode, from: number, to: number): Selection {
  const $from = doc.resolve(from);
  const $to = doc.resolve(to);
  if ($from.parent.inlineContent && $to.parent.inlineContent) return TextSelection.create(doc, from, to);
  return new ItemRangeSelection($from, $to);
}
