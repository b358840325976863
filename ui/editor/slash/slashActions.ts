import type { Editor, Range } from "@tiptap/core";
import { listStyleFamily } from "../document/listNumbering";
import { applyListTypeAtCaret } from "../extensions/listNesting";
import { findAncestor } from "../extensions/structure";
import type { SlashItemId } from "./slashItems";

export const INSERT_IMAGE_EVENT = "velmor:insert-image";

type ListKind = "bulletList" | "orderedList" | "taskList";

const LIST_ITEMS: Partial<Record<SlashItemId, ListKind>> = {
  bulleted: "bulletList",
  numbered: "orderedList",
  todo: "taskList",
};

function inList(editor: Editor, kind: ListKind): boolean {
  return findAncestor(editor.state.selection.$from, (node) => node.type.name === kind) !== null;
}

function toggleList(editor: Editor, kind: ListKind, chain = editor.chain().focus()) {
  if (kind === "bulletList") return chain.toggleBulletList();
  if (kind === "orderedList") return chain.toggleOrderedList();
  return chain.toggleTaskList();
}

function runList(editor: Editor, kind: ListKind, range: Range): void {
  if (inList(editor, kind)) {
    editor.chain().focus().deleteRange(range).run();
    return;
  }
  // A block that cannot become this list directly (a heading) becomes a paragraph first.
  if (!toggleList(editor, kind, editor.chain().focus().deleteRange(range)).run()) {
    toggleList(editor, kind, editor.chain().focus().setParagraph()).run();
  }
}

function runLettered(editor: Editor, type: "a" | "i", range: Range): void {
  const ordered = findAncestor(editor.state.selection.$from, (node) => node.type.name === "orderedList");
  const chain = editor.chain().focus().deleteRange(range);
  if (ordered && listStyleFamily(ordered.node.attrs.type) === listStyleFamily(type)) {
    chain.run();
    return;
  }
  if (ordered) {
    // Lifting the item and toggling it back joins it to the lists around it; the net change is
    // the list split before the item, the item and those after it taking the new numbering.
    chain
      .command(({ tr }) => {
        applyListTypeAtCaret(tr, type);
        return true;
      })
      .run();
    return;
  }
  (type === "a" ? chain.toggleLetterList() : chain.toggleRomanList()).run();
}

/** Runs a slash item over the typed "/" and query, which it removes in the same change. */
export function runSlashItem(editor: Editor, id: SlashItemId, range: Range): void {
  const chain = () => editor.chain().focus().deleteRange(range);
  const list = LIST_ITEMS[id];
  if (list) {
    runList(editor, list, range);
    return;
  }
  switch (id) {
    case "text":
      chain().setParagraph().run();
      return;
    case "h1":
    case "h2":
    case "h3":
      chain().setHeading({ level: Number(id.slice(1)) as 1 | 2 | 3 }).run();
      return;
    case "lettered":
      runLettered(editor, "a", range);
      return;
    case "roman":
      runLettered(editor, "i", range);
      return;
    case "quote":
      chain().toggleBlockquote().run();
      return;
    case "divider":
      chain().setHorizontalRule().run();
      return;
    case "table":
      try {
        chain().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run();
      } catch (error) {
        console.error("[slash] Failed to insert table.", error);
      }
      return;
    case "image":
      chain().run();
      window.dispatchEvent(new CustomEvent(INSERT_IMAGE_EVENT));
      return;
    default:
      return;
  }
}
