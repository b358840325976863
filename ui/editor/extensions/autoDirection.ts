import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { DIRECTION_TYPES, directionOfText } from "../document/direction";

const CARRIERS: ReadonlySet<string> = new Set(DIRECTION_TYPES);

/** Blocks holding right-to-left text get dir="rtl"; containers follow everything inside them. */
export const autoDirection = Extension.create({
  name: "autoDirection",

  addGlobalAttributes() {
    return [
      {
        types: [...DIRECTION_TYPES],
        attributes: {
          dir: {
            default: null,
            parseHTML: (element: HTMLElement) => (element.getAttribute("dir") === "rtl" ? "rtl" : null),
            renderHTML: (attributes: Record<string, unknown>) =>
              attributes.dir ? { dir: String(attributes.dir) } : {},
          },
        },
      },
    ];
  },

  addProseMirrorPlugins() {
    // The last document found consistent; the walk runs after every transaction,
    // selection-only ones included, so an unchanged document is not walked again.
    let settled: ProseMirrorNode | null = null;
    return [
      new Plugin({
        key: new PluginKey("autoDirection"),
        appendTransaction: (_transactions, _oldState, newState) => {
          if (newState.doc === settled) return null;
          const tr = applyDirections(newState.doc, newState.tr);
          if (!tr) settled = newState.doc;
          return tr;
        },
      }),
    ];
  },
});

export function applyDirections(doc: ProseMirrorNode, tr: Transaction): Transaction | null {
  let changed = false;
  doc.descendants((node, pos) => {
    if (!CARRIERS.has(node.type.name) || !("dir" in node.attrs)) return;
    const dir = directionOfText(node.textContent);
    if ((node.attrs.dir ?? null) !== dir) {
      try {
        tr.setNodeAttribute(pos, "dir", dir);
        changed = true;
      } catch {
        // A node whose content breaks the schema's rules keeps its direction (see blockIds).
      }
    }
  });
  return changed ? tr.setMeta("addToHistory", false) : null;
}
