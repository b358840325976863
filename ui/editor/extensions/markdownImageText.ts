// An image kept as its Markdown text is marked by a classed link, which the export writes back
// as it came. Links grow with text typed at their ends; this one must not, or the typed text
// would be exported unescaped as Markdown. Text typed inside it stays part of it; a document put
// in place whole is not typed text.
import { Extension } from "@tiptap/core";
import type { Mark, Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { MARKDOWN_IMAGE_CLASS, MARKDOWN_IMAGE_IN_LINK_CLASS } from "../markdown/inlineTokens";

const IMAGE_TEXT_CLASSES = new Set([MARKDOWN_IMAGE_CLASS, MARKDOWN_IMAGE_IN_LINK_CLASS]);

function isImageTextLink(mark: Mark): boolean {
  return mark.type.name === "link" && IMAGE_TEXT_CLASSES.has(mark.attrs.class);
}

type Mapping = Transaction["mapping"];

/** Ranges that the transaction's steps inserted, in the document after `later`. */
function insertedRanges(tr: Transaction, later: readonly Mapping[]): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  tr.steps.forEach((step, index) => {
    const before = tr.docs[index].content.size;
    step.getMap().forEach((oldStart, oldEnd, newStart, newEnd) => {
      // A whole new document (the host's content replaced: a save in another window, a
      // refresh, a conflict reload) was not typed: its image texts keep their marking.
      if (newEnd <= newStart || (oldStart === 0 && oldEnd === before)) return;
      const rest = tr.mapping.slice(index + 1);
      let from = rest.map(newStart, 1);
      let to = rest.map(newEnd, -1);
      for (const mapping of later) {
        from = mapping.map(from, 1);
        to = mapping.map(to, -1);
      }
      ranges.push([from, to]);
    });
  });
  return ranges.filter(([from, to]) => to > from);
}

function marksAround(doc: ProseMirrorNode, pos: number, side: "before" | "after"): readonly Mark[] {
  const $pos = doc.resolve(pos);
  const node = side === "before" ? $pos.nodeBefore : $pos.nodeAfter;
  return node?.isText ? node.marks : [];
}

/** Takes the image-text link off text typed at its ends (an enclosing link stays, unclassed). */
export function releaseImageTextLinks(ranges: Array<[number, number]>, doc: ProseMirrorNode, fix: Transaction): boolean {
  let changed = false;
  for (const [from, to] of ranges) {
    if (to > doc.content.size) continue;
    const before = marksAround(doc, from, "before");
    const after = marksAround(doc, to, "after");
    doc.nodesBetween(from, to, (node, pos) => {
      if (!node.isText) return true;
      const start = Math.max(from, pos);
      const end = Math.min(to, pos + node.nodeSize);
      for (const mark of node.marks) {
        if (!isImageTextLink(mark) || (before.some((m) => m.eq(mark)) && after.some((m) => m.eq(mark)))) continue;
        changed = true;
        fix.removeMark(start, end, mark);
        if (mark.attrs.class === MARKDOWN_IMAGE_IN_LINK_CLASS) fix.addMark(start, end, mark.type.create({ ...mark.attrs, class: null }));
      }
      return false;
    });
  }
  return changed;
}

export const markdownImageText = Extension.create({
  name: "markdownImageText",
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("markdownImageText"),
        appendTransaction(transactions, _oldState, newState) {
          // Pasted or dropped text brings its own marks; undo and redo restore what was there.
          const ranges = transactions.flatMap((tr, index) =>
            tr.docChanged && !tr.getMeta("uiEvent") && !tr.getMeta("history$")
              ? insertedRanges(tr, transactions.slice(index + 1).map((next) => next.mapping))
              : [],
          );
          if (ranges.length === 0) return null;
          const fix = newState.tr;
          return releaseImageTextLinks(ranges, newState.doc, fix) ? fix : null;
        },
      }),
    ];
  },
});
