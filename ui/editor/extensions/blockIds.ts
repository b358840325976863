import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { BLOCK_ID_TYPES, createBlockId, presentBlockId } from "../document/blockId";

export const FROM_BLOCK_ID_SYNC = "fromBlockIdSync";

const CARRIERS: ReadonlySet<string> = new Set(BLOCK_ID_TYPES);

/** Every top-level block carries an identifier of its own; the first holder of a duplicate keeps it. */
export const blockIds = Extension.create({
  name: "blockIds",

  addGlobalAttributes() {
    return [
      {
        types: [...BLOCK_ID_TYPES],
        attributes: {
          blockId: {
            default: null,
            parseHTML: (element: HTMLElement) => element.getAttribute("data-block-id"),
            renderHTML: (attributes: Record<string, unknown>) => {
              const id = presentBlockId(attributes.blockId);
              return id ? { "data-block-id": id } : {};
            },
          },
        },
      },
    ];
  },

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("blockIds"),
        appendTransaction: (_transactions, _oldState, newState) => assignBlockIds(newState.doc, newState.tr),
      }),
    ];
  },
});

/** Sets missing and duplicate identifiers on the top-level blocks; null when nothing changed. */
export function assignBlockIds(doc: ProseMirrorNode, tr: Transaction): Transaction | null {
  const seen = new Set<string>();
  let changed = false;
  doc.forEach((node, offset) => {
    if (!CARRIERS.has(node.type.name) || !("blockId" in node.attrs)) return;
    const id = presentBlockId(node.attrs.blockId);
    if (id !== null && !seen.has(id)) {
      seen.add(id);
      return;
    }
    let fresh = createBlockId();
    while (seen.has(fresh)) fresh = createBlockId();
    seen.add(fresh);
    // A stored block whose content breaks the schema's rules (a table without rows) cannot take
    // a changed attribute; it keeps its own rather than failing every change to the page.
    try {
      tr.setNodeAttribute(offset, "blockId", fresh);
      changed = true;
    } catch {
      return;
    }
  });
  if (!changed) return null;
  return tr.setMeta("addToHistory", false).setMeta(FROM_BLOCK_ID_SYNC, true);
}
