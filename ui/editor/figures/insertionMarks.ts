// Where an image asked for now will land once it is stored: a document position kept up to date
// through every edit made meanwhile (typing goes on while a file dialog answers or an import runs).
// Only the edits the editor applies move it, never the dry runs that ask whether a command would apply.
import type { Editor } from "@tiptap/core";
import { followDispatchedEdits } from "../component/dispatchedEdits";

export interface InsertionMark {
  pos: number;
  stop: () => void;
}

/** Follows `pos` through the editor's edits until released. */
export function holdInsertionMark(editor: Editor, pos: number): InsertionMark {
  const mark: InsertionMark = { pos, stop: () => undefined };
  // Content put exactly at the mark goes after the image; the mark keeps to its left.
  mark.stop = followDispatchedEdits(editor, (mapping) => void (mark.pos = mapping.map(mark.pos, -1)));
  return mark;
}

/** The mark's position now, within the document, and stops following it. */
export function releaseInsertionMark(editor: Editor, mark: InsertionMark): number {
  mark.stop();
  return Math.max(0, Math.min(mark.pos, editor.state.doc.content.size));
}
