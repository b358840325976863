import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";

export const slashHintKey = new PluginKey("slashHint");

function hintElement(): HTMLElement {
  const hint = document.createElement("span");
  hint.className = "slash-hint";
  hint.contentEditable = "false";
  const text = hint.appendChild(document.createElement("span"));
  text.className = "slash-hint-text";
  text.append("Type ");
  const key = text.appendChild(document.createElement("span"));
  key.className = "slash-hint-key";
  key.textContent = "/";
  text.append(" for slash commands...");
  return hint;
}

/** Where the hint goes: the start of the empty top-level paragraph holding the caret, or null. */
export function slashHintPosition(state: EditorState): number | null {
  const { selection } = state;
  if (!selection.empty) return null;
  const { $from } = selection;
  if ($from.depth < 1) return null;
  const block = $from.node(1);
  if (block.type.name !== "paragraph" || block.childCount > 0 || $from.depth !== 1) return null;
  return $from.start(1);
}

/** A hint about the slash key in the empty paragraph holding the caret. */
export const slashHint = Extension.create<Record<string, never>, { enabled: boolean }>({
  name: "slashHint",

  addStorage() {
    return { enabled: true };
  },

  addProseMirrorPlugins() {
    const storage = this.storage;
    return [
      new Plugin({
        key: slashHintKey,
        props: {
          decorations(state) {
            if (!storage.enabled) return null;
            const pos = slashHintPosition(state);
            if (pos === null) return null;
            return DecorationSet.create(state.doc, [Decoration.widget(pos, hintElement, { side: -1, key: "slash-hint", ignoreSelection: true })]);
          },
        },
      }),
    ];
  },
});
