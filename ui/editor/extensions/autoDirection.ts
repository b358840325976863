import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { DIRECTION_TYPES, directionOfText } from "../document/direction";
import { BlockAttrsStep, canTakeAttribute, type BlockAttrChange } from "./blockAttrsStep";
import { documentChange } from "./documentChange";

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
    // The last document known consistent (once its own changes are applied): after it, only
    // the span an edit changed is looked at, with the containers around it.
    let settled: ProseMirrorNode | null = null;
    return [
      new Plugin({
        key: new PluginKey("autoDirection"),
        appendTransaction: (_transactions, _oldState, newState) => {
          const doc = newState.doc;
          if (doc === settled) return null;
          const change = settled ? documentChange(settled, doc) : { start: 0, endAfter: doc.content.size };
          const tr = change ? applyDirectionsBetween(doc, newState.tr, change.start, change.endAfter) : null;
          settled = tr ? tr.doc : doc;
          return tr;
        },
      }),
    ];
  },
});

export function applyDirections(doc: ProseMirrorNode, tr: Transaction): Transaction | null {
  return applyDirectionsBetween(doc, tr, 0, doc.content.size);
}

function applyDirectionsBetween(doc: ProseMirrorNode, tr: Transaction, from: number, to: number): Transaction | null {
  const changes: BlockAttrChange[] = [];
  const validity = new Map<ProseMirrorNode, boolean>();
  doc.nodesBetween(from, to, (node, pos, parent) => {
    if (node.isInline) return false;
    if (!CARRIERS.has(node.type.name) || !("dir" in node.attrs)) return;
    const dir = directionOfText(node.textContent);
    // A node whose content breaks the schema's rules keeps its direction (see blockIds).
    if ((node.attrs.dir ?? null) !== dir && canTakeAttribute(node, parent ?? doc, validity)) changes.push({ pos, value: dir });
  });
  if (changes.length === 0) return null;
  return tr.step(new BlockAttrsStep("dir", changes)).setMeta("addToHistory", false);
}
