import type { Node as ProseMirrorNode } from "@tiptap/pm/model";

/**
 * The document in ProseMirror's JSON form (what `editor.getJSON()` gives), for the report after
 * each change. Nodes are immutable and an edit replaces only the top-level blocks it touches, so
 * every other block is the node of the last report and its JSON is taken from there: a keystroke
 * in a long page serialises one block, not the page. Reports therefore share the objects of
 * unchanged blocks, and no one may change a report in place (writes copy it first).
 */
export function createDocumentReporter(): (doc: ProseMirrorNode) => Record<string, unknown> {
  let known = new WeakMap<ProseMirrorNode, unknown>();
  return (doc) => {
    const json: Record<string, unknown> = { type: doc.type.name };
    for (const _ in doc.attrs) {
      json.attrs = doc.attrs;
      break;
    }
    if (doc.content.size === 0) return json;
    const next = new WeakMap<ProseMirrorNode, unknown>();
    const blocks: unknown[] = [];
    doc.forEach((block) => {
      // A node the document holds twice gets its own copy the second time, as a full
      // serialisation would give it.
      let value = next.has(block) ? undefined : known.get(block);
      if (value === undefined) value = block.toJSON();
      next.set(block, value);
      blocks.push(value);
    });
    json.content = blocks;
    known = next;
    return json;
  };
}
