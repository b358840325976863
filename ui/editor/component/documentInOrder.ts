import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { EditorState } from "@tiptap/pm/state";
import { TableMap } from "@tiptap/pm/tables";
import { Mapping } from "@tiptap/pm/transform";
import { blockIdRepairs } from "../extensions/blockIds";
import { BlockAttrsStep, type BlockAttrChange } from "../extensions/blockAttrsStep";

/**
 * The editor's first state with the document rules applied (their plugins' first pass). Only the
 * plugins that can change or refuse a transaction are in it: the others' states (decorations of
 * the whole page among them) would be built here for nothing, the view builds its own.
 */
export function documentInOrder(editor: Editor): EditorState {
  const initial = editor.state;
  const start = withBlockIds(initial.doc) ?? initial.doc;
  const rules = editor.extensionManager.plugins.filter((plugin) => plugin.spec.appendTransaction || plugin.spec.filterTransaction);
  const withRules = EditorState.create({ doc: start, selection: initial.selection.map(start, new Mapping()), plugins: rules });
  const { doc } = withRules.apply(withRules.tr);
  if (doc === initial.doc) return initial;
  return EditorState.create({ doc, schema: initial.schema, plugins: initial.plugins, selection: initial.selection.map(doc, new Mapping()) });
}

/**
 * The document with the identifiers the block-id rule would give it, set before the first pass,
 * or null to leave them to the pass. A page stored without identifiers has every block changed by
 * that rule, and the passes after it then treat the whole page as edited: the table rule's search
 * for changed blocks is quadratic over such a change and the link rule replays it. Given here, the
 * pass finds them in place. The table rule would also have checked every table the identifiers
 * touched; when one of those needs a repair, the pass does it all as before.
 */
function withBlockIds(doc: ProseMirrorNode): ProseMirrorNode | null {
  const changes = blockIdRepairs(doc);
  if (changes.length === 0) return null;
  const mended = new BlockAttrsStep("blockId", changes).apply(doc).doc;
  if (!mended || touchedTableNeedsRepair(mended, changes)) return null;
  return mended;
}

/** Whether a table inside a top-level block holding one of the changes has a broken layout. */
function touchedTableNeedsRepair(doc: ProseMirrorNode, changes: readonly BlockAttrChange[]): boolean {
  let next = 0;
  let broken = false;
  doc.forEach((block, offset) => {
    if (broken || next >= changes.length) return;
    const end = offset + block.nodeSize;
    if (changes[next].pos >= end) return;
    while (next < changes.length && changes[next].pos < end) next += 1;
    broken = hasBrokenTable(block);
  });
  return broken;
}

function hasBrokenTable(block: ProseMirrorNode): boolean {
  let broken = false;
  const check = (node: ProseMirrorNode) => {
    if (broken || node.isTextblock) return false;
    if (node.type.spec.tableRole === "table" && tableNeedsRepair(node)) broken = true;
    return !broken;
  };
  if (check(block)) block.descendants(check);
  return broken;
}

function tableNeedsRepair(table: ProseMirrorNode): boolean {
  try {
    return Boolean(TableMap.get(table).problems);
  } catch {
    // A table too broken to map is left to the pass, which meets it as it always did.
    return true;
  }
}
