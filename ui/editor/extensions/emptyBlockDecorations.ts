import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";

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
          apply: (tr, previous) => (tr.docChanged ? emptyBlockDecorationSet(tr.doc) : previous),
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
  const decorations: Decoration[] = [];
  doc.forEach((node, offset) => {
    if (node.isTextblock && node.type.name !== "title" && node.textContent.trim() === "") {
      decorations.push(Decoration.node(offset, offset + node.nodeSize, { class: EMPTY_BLOCK_CLASS }));
    }
  });
  return DecorationSet.create(doc, decorations);
}
