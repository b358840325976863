import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { BLOCK_ID_TYPES, createBlockId, presentBlockId } from "../document/blockId";
import { BlockAttrsStep, canTakeAttribute, type BlockAttrChange } from "./blockAttrsStep";
import { documentChange } from "./documentChange";

export const FROM_BLOCK_ID_SYNC = "fromBlockIdSync";

const CARRIERS: ReadonlySet<string> = new Set(BLOCK_ID_TYPES);

/** How many blocks of a document hold each identifier (compared trimmed). */
type IdCounts = Map<string, number>;

/** A document known to be in order, with the identifiers it holds. */
interface KnownDocument {
  doc: ProseMirrorNode;
  counts: IdCounts;
}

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
    let known: KnownDocument | null = null;
    return [
      new Plugin({
        key: new PluginKey("blockIds"),
        appendTransaction: (_transactions, _oldState, newState) => {
          const result = known ? assignChangedBlockIds(known, newState.doc, newState.tr) : null;
          const settled = result ?? wholeDocumentIds(newState.doc, newState.tr);
          known = { doc: settled.tr ? settled.tr.doc : newState.doc, counts: settled.counts };
          return settled.tr;
        },
      }),
    ];
  },
});

/** Sets missing and duplicate identifiers on every carrying block; null when nothing changed. */
export function assignBlockIds(doc: ProseMirrorNode, tr: Transaction): Transaction | null {
  return wholeDocumentIds(doc, tr).tr;
}

interface Assigned {
  tr: Transaction | null;
  /** The identifiers of the document once `tr` is applied. */
  counts: IdCounts;
}

/**
 * The fresh identifiers the rules give a whole document, as changes not yet applied: a page
 * mended before its editor state exists takes them without a transaction.
 */
export function blockIdRepairs(doc: ProseMirrorNode): BlockAttrChange[] {
  return wholeDocumentRepairs(doc).changes;
}

function wholeDocumentIds(doc: ProseMirrorNode, tr: Transaction): Assigned {
  const { changes, counts } = wholeDocumentRepairs(doc);
  return { tr: finish(tr, changes), counts };
}

function wholeDocumentRepairs(doc: ProseMirrorNode): { changes: BlockAttrChange[]; counts: IdCounts } {
  const counts: IdCounts = new Map();
  const changes: BlockAttrChange[] = [];
  const validity = new Map<ProseMirrorNode, boolean>();
  doc.descendants((node, pos, parent) => {
    // Text blocks hold only inline content: nothing below them carries an identifier.
    if (node.isInline) return false;
    if (!CARRIERS.has(node.type.name) || !("blockId" in node.attrs)) return !node.isTextblock;
    const id = presentBlockId(node.attrs.blockId);
    if (id !== null && !counts.has(id)) {
      counts.set(id, 1);
      return !node.isTextblock;
    }
    if (canTakeAttribute(node, parent ?? doc, validity)) {
      let fresh = createBlockId();
      while (counts.has(fresh)) fresh = createBlockId();
      counts.set(fresh, 1);
      changes.push({ pos, value: fresh });
    } else if (id !== null) {
      counts.set(id, (counts.get(id) ?? 0) + 1);
    }
    return !node.isTextblock;
  });
  return { changes, counts };
}

/**
 * The same rules for a document that differs from a known one in one span: only the blocks in
 * that span are looked at. A duplicate found there needs the page's order to say which holder
 * keeps it, so it answers null and the whole document is walked instead.
 */
function assignChangedBlockIds(known: KnownDocument, doc: ProseMirrorNode, tr: Transaction): Assigned | null {
  const change = documentChange(known.doc, doc);
  if (!change) return { tr: null, counts: known.counts };
  // Counted in place: a copy would cost a step per block of the page on every keystroke. Only
  // the plugin holds the counts, and when this answers null a walk of the whole document
  // replaces them.
  const counts = known.counts;
  eachCarrier(known.doc, change.start, change.endBefore, (node) => {
    const id = presentBlockId(node.attrs.blockId);
    if (id === null) return;
    const count = counts.get(id) ?? 0;
    if (count <= 1) counts.delete(id);
    else counts.set(id, count - 1);
  });
  const added: Array<{ node: ProseMirrorNode; pos: number; parent: ProseMirrorNode }> = [];
  eachCarrier(doc, change.start, change.endAfter, (node, pos, parent) => {
    added.push({ node, pos, parent });
    const id = presentBlockId(node.attrs.blockId);
    if (id !== null) counts.set(id, (counts.get(id) ?? 0) + 1);
  });
  const changes: BlockAttrChange[] = [];
  const validity = new Map<ProseMirrorNode, boolean>();
  for (const { node, pos, parent } of added) {
    const id = presentBlockId(node.attrs.blockId);
    if (id !== null) {
      if ((counts.get(id) ?? 0) > 1) return null;
      continue;
    }
    if (!canTakeAttribute(node, parent, validity)) continue;
    let fresh = createBlockId();
    while (counts.has(fresh)) fresh = createBlockId();
    counts.set(fresh, 1);
    changes.push({ pos, value: fresh });
  }
  return { tr: finish(tr, changes), counts };
}

function eachCarrier(
  doc: ProseMirrorNode,
  from: number,
  to: number,
  visit: (node: ProseMirrorNode, pos: number, parent: ProseMirrorNode) => void,
): void {
  doc.nodesBetween(from, to, (node, pos, parent) => {
    if (node.isInline) return false;
    if (CARRIERS.has(node.type.name) && "blockId" in node.attrs) visit(node, pos, parent ?? doc);
    return !node.isTextblock;
  });
}

function finish(tr: Transaction, changes: BlockAttrChange[]): Transaction | null {
  if (changes.length === 0) return null;
  tr.step(new BlockAttrsStep("blockId", changes));
  return tr.setMeta("addToHistory", false).setMeta(FROM_BLOCK_ID_SYNC, true);
}
