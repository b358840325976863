import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { changeMap, documentChange } from "./documentChange";

export const EMPTY_BLOCK_CLASS = "is-empty-block";

/** Marks empty top-level text blocks (the title aside) so the slash hint can find them. */
export const emptyBlockDecorations = Extension.create({
  name: "emptyBlockDecorations",

  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: new PluginKey("emptyBlockDecorations"),
        state: {
          init: (_config, state) => emptyBlockDecorationSet(state.doc),
          apply: (tr, previous) => (tr.docChanged ? updateEmptyBlockDecorations(previous, tr.before, tr.doc) : previous),
        },
        props: {
          decorations(state) {
            return this.getState(state);
          },
        },
      }),
    ];
  },
});

export function emptyBlockDecorationSet(doc: ProseMirrorNode): DecorationSet {
  return DecorationSet.create(doc, emptyBlocksBetween(doc, 0, doc.content.size));
}

/** The set for `doc`, from the set for `before`: only the top-level blocks an edit touched are looked at. */
export function updateEmptyBlockDecorations(previous: DecorationSet, before: ProseMirrorNode, doc: ProseMirrorNode): DecorationSet {
  const change = documentChange(before, doc);
  if (!change) return previous;
  const mapped = previous.map(changeMap(change), doc);
  // The top-level blocks around the span, its neighbours included: a split or a join changes
  // where a block starts or ends.
  const from = blockStart(doc, Math.max(0, change.start - 1));
  const to = blockEnd(doc, Math.min(doc.content.size, change.endAfter + 1));
  const stale = mapped.find(from, to).filter((decoration) => decoration.from < to && decoration.to > from);
  return mapped.remove(stale).add(doc, emptyBlocksBetween(doc, from, to));
}

function emptyBlocksBetween(doc: ProseMirrorNode, from: number, to: number): Decoration[] {
  const decorations: Decoration[] = [];
  doc.forEach((node, offset) => {
    if (offset + node.nodeSize <= from || offset >= to) return;
    if (node.isTextblock && node.type.name !== "title" && node.textContent.trim() === "") {
      decorations.push(Decoration.node(offset, offset + node.nodeSize, { class: EMPTY_BLOCK_CLASS }));
    }
  });
  return decorations;
}

/** The start of the top-level block holding the position (the position itself between blocks). */
function blockStart(doc: ProseMirrorNode, pos: number): number {
  const $pos = doc.resolve(pos);
  return $pos.depth > 0 ? $pos.before(1) : pos;
}

function blockEnd(doc: ProseMirrorNode, pos: number): number {
  const $pos = doc.resolve(pos);
  return $pos.depth > 0 ? $pos.after(1) : pos;
}
