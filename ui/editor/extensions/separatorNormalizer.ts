import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";

export const FROM_SEPARATOR_NORMALIZE = "fromSeparatorNormalize";

/** A run of top-level dividers collapses to its first one. */
export const separatorNormalizer = Extension.create({
  name: "separatorNormalizer",

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("separatorNormalizer"),
        appendTransaction: (_transactions, _oldState, newState) => removeRepeatedSeparators(newState.doc, newState.tr),
      }),
    ];
  },
});

export function removeRepeatedSeparators(doc: ProseMirrorNode, tr: Transaction): Transaction | null {
  const repeated: Array<{ from: number; to: number }> = [];
  let previous: ProseMirrorNode | null = null;
  doc.forEach((node, offset) => {
    if (node.type.name === "horizontalRule" && previous?.type.name === "horizontalRule") {
      repeated.push({ from: offset, to: offset + node.nodeSize });
    }
    previous = node;
  });
  if (repeated.length === 0) return null;
  for (const range of repeated.reverse()) tr.delete(range.from, range.to);
  return tr.setMeta("addToHistory", false).setMeta(FROM_SEPARATOR_NORMALIZE, true);
}
