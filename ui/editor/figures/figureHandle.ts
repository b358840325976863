// The editor handle's image operations, for the workspace and the context menu.
import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import type { ImageInsertRecord, PageEditorHandle } from "../component/types";
import { copyFigureToSystemClipboard, figureAt, importClipboardImageAt, MESSAGES, reportImageError } from "./imageImports";
import { REPLACE_IMAGE_DONE_EVENT } from "./figureNodes";
import { holdFigure } from "./heldFigure";
import { beginImport, settleImageImports, settleImport } from "./importsInFlight";
import { holdInsertionMark, releaseInsertionMark } from "./insertionMarks";
import { blockBoundaryAt, figureInsertionPoint, imageInsertionPoint } from "./insertionPoints";

type ImageMethods = Pick<
  PageEditorHandle,
  | "getSelectedImageFigurePos"
  | "insertImageFigures"
  | "insertImageFiguresAtDocumentEnd"
  | "beginImageInsertion"
  | "beginImageReplacement"
  | "copyOrCutImageFigureAtPos"
  | "pasteImageFromClipboard"
  | "pasteImageFromClipboardAtDocumentEnd"
  | "deleteImageFigureAtPos"
  | "settleImageImports"
>;

function figureNodes(editor: Editor, records: ImageInsertRecord[]) {
  const { schema } = editor.state;
  return records.map((record) =>
    schema.nodes.imageFigure.create(
      {
        assetId: record.assetId,
        ext: record.ext,
        mime: record.mime,
        alt: record.alt ?? "",
        naturalWidth: record.naturalWidth ?? null,
        naturalHeight: record.naturalHeight ?? null,
        ...(record.src ? { src: record.src } : {}),
      },
      schema.nodes.figcaption.create(),
    ),
  );
}

/** The figure node-selected, else the one around the selection's start. */
export function selectedFigurePos(editor: Editor): number | null {
  const { selection } = editor.state;
  if (selection instanceof NodeSelection && selection.node.type.name === "imageFigure") return selection.from;
  const { $from } = selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    if ($from.node(depth).type.name === "imageFigure") return $from.before(depth);
  }
  return null;
}

async function pasteAt(editor: Editor | null, at: (editor: Editor) => number): Promise<boolean> {
  if (!editor) return false;
  const result = await importClipboardImageAt(editor, at(editor));
  if (result === "failed") reportImageError(MESSAGES.pasteFailed);
  return result === "coming";
}

let insertions = 0;

export function createFigureHandleMethods(current: () => Editor | null, editable: () => Editor | null): ImageMethods {
  const insert = (records: ImageInsertRecord[], atEnd: boolean, held?: number): boolean => {
    const editor = editable();
    if (!editor) return false;
    if (records.length === 0) return true;
    const { state, view } = editor;
    const at =
      held !== undefined ? blockBoundaryAt(state.doc, held) : atEnd ? state.doc.content.size : figureInsertionPoint(state.doc, state.selection);
    const tr = state.tr.insert(at, figureNodes(editor, records));
    view.dispatch(atEnd ? tr.scrollIntoView() : tr);
    if (atEnd) view.dom.querySelector(".image-figure:last-of-type")?.scrollIntoView?.({ block: "nearest" });
    editor.commands.focus();
    return true;
  };
  return {
    getSelectedImageFigurePos: () => {
      const editor = current();
      return editor ? selectedFigurePos(editor) : null;
    },
    insertImageFigures: (records) => insert(records, false),
    insertImageFiguresAtDocumentEnd: (records) => insert(records, true),
    beginImageInsertion(atEnd, point) {
      const editor = editable();
      if (!editor) return null;
      const { state } = editor;
      const under = point && !atEnd ? editor.view.posAtCoords({ left: point.x, top: point.y }) : null;
      const at = atEnd ? state.doc.content.size : under ? imageInsertionPoint(state.doc, under.pos) : figureInsertionPoint(state.doc, state.selection);
      const mark = holdInsertionMark(editor, at);
      const importId = `insertion-${++insertions}`;
      let open = true;
      let stored = false;
      const release = () => {
        if (!open) return null;
        open = false;
        if (stored) settleImport(editor, importId);
        return editor.isDestroyed ? null : releaseInsertionMark(editor, mark);
      };
      return {
        insert(records) {
          const at = release();
          // Another page in the editor since: the figures are not put into it.
          if (at === null || current() !== editor) return false;
          return insert(records, atEnd, at);
        },
        storing(giveUpMessage) {
          if (!open || stored) return;
          stored = true;
          // Given up by a leave: its late result finds the point gone and lands nowhere.
          beginImport(editor, importId, () => {
            release();
            reportImageError(giveUpMessage);
          });
        },
        cancel() {
          const held = open;
          release();
          return held;
        },
      };
    },
    beginImageReplacement(pos) {
      const editor = editable();
      if (!editor || !Number.isInteger(pos) || !figureAt(editor, pos)) return null;
      const held = holdFigure(editor, pos);
      let open = true;
      const release = () => {
        if (!open) return undefined;
        open = false;
        return held.release();
      };
      return {
        replace(attrs) {
          const at = release();
          if (at === undefined) return false;
          // Gone meanwhile: deleted, or its page is no longer in the editor.
          if (at === null || current() !== editor || !editor.isEditable) {
            reportImageError(MESSAGES.replaceGone);
            return false;
          }
          window.dispatchEvent(new CustomEvent(REPLACE_IMAGE_DONE_EVENT, { detail: { pos: at, attrs } }));
          return true;
        },
        cancel: () => void release(),
      };
    },
    async copyOrCutImageFigureAtPos(pos, mode) {
      const editor = mode === "cut" ? editable() : current();
      if (!editor) return false;
      const at = pos ?? selectedFigurePos(editor);
      if (at === null || !figureAt(editor, at)) return false;
      try {
        const done = await copyFigureToSystemClipboard(editor, at, mode);
        if (!editor.isDestroyed) editor.commands.focus();
        return done;
      } catch {
        return false;
      }
    },
    pasteImageFromClipboard: () => pasteAt(editable(), (e) => figureInsertionPoint(e.state.doc, e.state.selection)),
    pasteImageFromClipboardAtDocumentEnd: () => pasteAt(editable(), (e) => e.state.doc.content.size),
    deleteImageFigureAtPos(pos) {
      const editor = editable();
      if (!editor || !Number.isInteger(pos)) return false;
      const node = figureAt(editor, pos);
      if (!node) return false;
      editor.view.dispatch(editor.state.tr.delete(pos, pos + node.nodeSize).scrollIntoView());
      editor.commands.focus();
      return true;
    },
    settleImageImports() {
      const editor = current();
      return editor ? settleImageImports(editor) : Promise.resolve(true);
    },
  };
}
