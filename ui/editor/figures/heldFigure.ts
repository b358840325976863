// The figure "Replace image…" was chosen on, found again once the new picture is stored: the
// dialog and the import take seconds, and the page may change meanwhile. It is followed through
// every edit, and known by its block identifier, so an edit before it or another figure taking
// its old place never redirects the replacement.
import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { presentBlockId } from "../document/blockId";
import { followDispatchedEdits } from "../component/dispatchedEdits";

export interface HeldFigure {
  /** The figure's position now, or null when it is gone; stops following it. */
  release(): number | null;
}

function isFigure(node: ProseMirrorNode | null | undefined, blockId: string | null): boolean {
  return Boolean(node && node.type.name === "imageFigure" && (blockId === null || presentBlockId(node.attrs.blockId) === blockId));
}

function figureWithId(doc: ProseMirrorNode, blockId: string): number | null {
  let found: number | null = null;
  doc.descendants((node, pos) => {
    if (found !== null) return false;
    if (isFigure(node, blockId)) found = pos;
    return found === null;
  });
  return found;
}

export function holdFigure(editor: Editor, pos: number): HeldFigure {
  const blockId = presentBlockId(editor.state.doc.nodeAt(pos)?.attrs.blockId);
  let at = pos;
  let deleted = false;
  const stop = followDispatchedEdits(editor, (mapping) => {
    const result = mapping.mapResult(at, 1);
    // Without an identifier, a figure whose place was taken away is taken for gone.
    if (result.deletedAfter && blockId === null) deleted = true;
    at = result.pos;
  });
  return {
    release() {
      stop();
      if (editor.isDestroyed || deleted) return null;
      const { doc } = editor.state;
      if (at <= doc.content.size && isFigure(doc.nodeAt(at), blockId)) return at;
      return blockId === null ? null : figureWithId(doc, blockId);
    },
  };
}
