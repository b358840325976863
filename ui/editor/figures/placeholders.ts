// Placeholder figures hold an image's place while native code stores it; each is found again
// by its import id wherever later edits moved it.
import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { applyFigurePayload, type FigureClipboardPayload } from "./figurePayload";

export interface StoredAsset {
  assetId: string;
  ext: string;
  mime: string;
  width?: number | null;
  height?: number | null;
}

function newImportId(): string {
  return crypto.randomUUID();
}

/** Inserts `count` placeholders one after another at `at`, leaving the selection where it is. */
export function insertPlaceholders(editor: Editor, at: number, count: number): string[] {
  const { state, view } = editor;
  const { schema } = state;
  const ids = Array.from({ length: count }, newImportId);
  const nodes = ids.map((importId) => schema.nodes.imageFigure.create({ importId }, schema.nodes.figcaption.create()));
  view.dispatch(state.tr.insert(at, nodes));
  return ids;
}

function findPlaceholder(doc: ProseMirrorNode, importId: string): { node: ProseMirrorNode; pos: number } | null {
  let found: { node: ProseMirrorNode; pos: number } | null = null;
  doc.descendants((node, pos) => {
    if (found) return false;
    if (node.type.name === "imageFigure" && node.attrs.importId === importId) {
      found = { node, pos };
      return false;
    }
    return true;
  });
  return found;
}

/** Fills a placeholder with its stored image; one the user deleted in the meantime stays gone. */
export function fillPlaceholder(editor: Editor, importId: string, asset: StoredAsset, payload: FigureClipboardPayload | null): boolean {
  if (editor.isDestroyed) return false;
  const { state, view } = editor;
  const found = findPlaceholder(state.doc, importId);
  if (!found) return false;
  const base = {
    ...found.node.attrs,
    importId: null,
    assetId: asset.assetId,
    ext: asset.ext,
    mime: asset.mime,
    naturalWidth: asset.width ?? null,
    naturalHeight: asset.height ?? null,
  };
  const { attrs, caption } = applyFigurePayload(state.schema, base, payload);
  const figure = state.schema.nodes.imageFigure.create(attrs, caption);
  view.dispatch(state.tr.replaceWith(found.pos, found.pos + found.node.nodeSize, figure));
  return true;
}

export function removePlaceholder(editor: Editor, importId: string): void {
  if (editor.isDestroyed) return;
  const { state, view } = editor;
  const found = findPlaceholder(state.doc, importId);
  if (found) view.dispatch(state.tr.delete(found.pos, found.pos + found.node.nodeSize));
}
