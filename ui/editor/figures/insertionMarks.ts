// Where an image asked for now will land once it is stored: a document position kept up to date
// through every edit made meanwhile (typing goes on while a file dialog answers or an import runs).
import type { Editor } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";

export interface InsertionMark {
  pos: number;
}

const marksKey = new PluginKey<Set<InsertionMark>>("imageInsertionMarks");

export const imageInsertionMarks = new Plugin<Set<InsertionMark>>({
  key: marksKey,
  state: {
    init: () => new Set(),
    apply(tr, marks) {
      // Content put exactly at the mark goes after the image; the mark keeps to its left.
      if (tr.docChanged) for (const mark of marks) mark.pos = tr.mapping.map(mark.pos, -1);
      return marks;
    },
  },
});

/** Follows `pos` through the editor's edits until released. */
export function holdInsertionMark(editor: Editor, pos: number): InsertionMark {
  const mark = { pos };
  marksKey.getState(editor.state)?.add(mark);
  return mark;
}

/** The mark's position now, within the document, and stops following it. */
export function releaseInsertionMark(editor: Editor, mark: InsertionMark): number {
  marksKey.getState(editor.state)?.delete(mark);
  return Math.max(0, Math.min(mark.pos, editor.state.doc.content.size));
}
