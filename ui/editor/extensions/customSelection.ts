import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { leadingTitle } from "./structure";

export const SELECTION_HIGHLIGHT_CLASS = "selection-highlight";

/** Paints a text selection itself; the style sheet hides the platform's selection colour. */
export const customSelection = Extension.create({
  name: "customSelection",

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("customSelection"),
        props: {
          decorations: (state) => selectionDecorations(state),
        },
      }),
    ];
  },
});

export function selectionDecorations(state: EditorState): DecorationSet {
  const { selection, doc } = state;
  if (!(selection instanceof TextSelection) || selection.empty) return DecorationSet.empty;
  const { from, to } = selection;
  const title = leadingTitle(doc);
  const attrs = { class: SELECTION_HIGHLIGHT_CLASS };
  if (!title || from >= title.nodeSize) return DecorationSet.create(doc, [Decoration.inline(from, to, attrs)]);

  // Painted in two parts so nothing is drawn across the gap between title and body.
  const titleEnd = title.nodeSize - 1;
  const decorations: Decoration[] = [];
  const titlePartEnd = Math.min(to, titleEnd);
  if (titlePartEnd > from) decorations.push(Decoration.inline(from, titlePartEnd, attrs));
  if (to > title.nodeSize) decorations.push(Decoration.inline(title.nodeSize, to, attrs));
  return DecorationSet.create(doc, decorations);
}
