import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { BLOCK_ID_TYPES, createBlockId, presentBlockId } from "../document/blockId";

export const FROM_BLOCK_ID_SYNC = "fromBlockIdSync";

const CARRIERS: ReadonlySet<string> = new Set(BLOCK_ID_TYPES);

/**
 * Every block of the carrying types, at any depth (a paragraph in a list item, a list inside a
 * list, a quote's paragraphs), carries an identifier of its own within the page; the first
 * holder of a duplicate in document order keeps it.
 */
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
    // Documents already found in order: a selection-only change does not walk the page again.
    const checked = new WeakSet<ProseMirrorNode>();
    return [
      new Plugin({
        key: new PluginKey("blockIds"),
        appendTransaction: (_transactions, _oldState, newState) => {
          if (checked.has(newState.doc)) return null;
          const tr = assignBlockIds(newState.doc, newState.tr);
          if (!tr) checked.add(newState.doc);
          return tr;
        },
      }),
    ];
  },
});

/** Sets missing and duplicate identifiers on every carrying block; null when nothing changed. */
export function assignBlockIds(doc: ProseMirrorNode, tr: Transaction): Transaction | null {
  const seen = new Set<string>();
  let changed = false;
  doc.descendants((node, pos) => {
    // Text blocks hold only inline content: nothing below them carries an identifier.
    if (node.isInline) return false;
    if (!CARRIERS.has(node.type.name) || !("blockId" in node.attrs)) return !node.isTextblock;
    const id = presentBlockId(node.attrs.blockId);
    if (id !== null && !seen.has(id)) {
      seen.add(id);
      return !node.isTextblock;
    }
    let fresh = createBlockId();
    while (seen.has(fresh)) fresh = createBlockId();
    seen.add(fresh);
    // A stored block whose content breaks the schema's rules (a table without rows) cannot take
    // a changed attribute; it keeps its own rather than failing every change to the page.
    try {
      tr.setNodeAttribute(pos, "blockId", fresh);
      changed = true;
    } catch {
      // keeps its identifier
    }
    return !node.isTextblock;
  });
  if (!changed) return null;
  return tr.setMeta("addToHistory", false).setMeta(FROM_BLOCK_ID_SYNC, true);
}
