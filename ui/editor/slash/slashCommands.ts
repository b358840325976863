import { Extension, type Editor } from "@tiptap/core";
import { PluginKey } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { Suggestion, exitSuggestion, type SuggestionKeyDownProps, type SuggestionProps } from "@tiptap/suggestion";
import { findAncestor, isInTitle } from "../extensions/structure";
import { runSlashItem } from "./slashActions";
import { filterSlashItems, type SlashItem } from "./slashItems";
import { findSlashMatch } from "./slashMatch";
import { SlashMenu } from "./slashMenu";

export const slashCommandsKey = new PluginKey("slashCommandsSuggestion");
export const SLASH_MENU_OPEN_CLASS = "slash-menu-open";

const REFUSED_PARENTS = new Set(["tableCell", "tableHeader", "figcaption"]);

/** No menu in the title, in table cells or in figure captions. */
export function slashAllowedAt(editor: Editor, pos: number): boolean {
  const { doc } = editor.state;
  if (isInTitle(doc, pos)) return false;
  return findAncestor(doc.resolve(pos), (node) => REFUSED_PARENTS.has(node.type.name)) === null;
}

function caretRect(view: EditorView) {
  try {
    // Biased to the text before the caret: the empty query's placeholder text follows it.
    const { left, top, bottom } = view.coordsAtPos(view.state.selection.head, -1);
    return { left, top, bottom };
  } catch {
    return null;
  }
}

/** One opening of the menu: the element, its listeners and its keys. */
function slashMenuSession() {
  let menu: SlashMenu | null = null;
  let props: SuggestionProps<SlashItem, SlashItem> | null = null;
  let closeTimer = 0;
  let releaseListeners: (() => void) | null = null;

  const close = () => {
    const editor = props?.editor;
    if (editor && !editor.isDestroyed) exitSuggestion(editor.view, slashCommandsKey);
  };

  const show = (next: SuggestionProps<SlashItem, SlashItem>) => {
    props = next;
    if (!menu) return;
    const shown = menu.update(filterSlashItems(next.query), next.query);
    if (!shown) {
      menu.place(null);
      window.clearTimeout(closeTimer);
      closeTimer = window.setTimeout(close, 0);
      return;
    }
    menu.place(caretRect(next.editor.view));
  };

  const listen = (editor: Editor) => {
    const onPointerDown = (event: Event) => {
      const target = event.target as Element | null;
      if (!menu || menu.element.contains(target)) return;
      if (target?.closest?.(".slash-hint")) return;
      close();
    };
    const onBlur = () => {
      // A press inside the menu takes the focus for a moment; that is not leaving the editor.
      if (menu?.pointerDownInside) return;
      setTimeout(() => {
        if (menu && !menu.pointerDownInside) close();
      }, 0);
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("mousedown", onPointerDown, true);
    editor.on("blur", onBlur);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("mousedown", onPointerDown, true);
      editor.off("blur", onBlur);
    };
  };

  return {
    onStart(next: SuggestionProps<SlashItem, SlashItem>) {
      menu = new SlashMenu((item) => props?.command(item));
      document.body.classList.add(SLASH_MENU_OPEN_CLASS);
      releaseListeners = listen(next.editor);
      show(next);
    },
    onUpdate(next: SuggestionProps<SlashItem, SlashItem>) {
      show(next);
    },
    onKeyDown({ event }: SuggestionKeyDownProps): boolean {
      if (!menu) return false;
      if (event.key === "Escape") return true;
      if (menu.items.length === 0) return false;
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        menu.move(event.key === "ArrowDown" ? 1 : -1);
        return true;
      }
      if (event.key === "Enter") {
        const item = menu.activeItem();
        if (item) props?.command(item);
        return true;
      }
      return false;
    },
    onExit() {
      window.clearTimeout(closeTimer);
      releaseListeners?.();
      releaseListeners = null;
      menu?.destroy();
      menu = null;
      props = null;
      document.body.classList.remove(SLASH_MENU_OPEN_CLASS);
    },
  };
}

/** Typing "/" in the body opens a menu of block kinds that filters as the user types. */
export const slashCommands = Extension.create({
  name: "slashCommands",

  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      Suggestion<SlashItem, SlashItem>({
        editor,
        pluginKey: slashCommandsKey,
        char: "/",
        allowSpaces: true,
        decorationClass: "slash-query-decoration",
        decorationEmptyClass: "slash-query-decoration-empty",
        decorationContent: "Type to search...",
        findSuggestionMatch: ({ $position }) => findSlashMatch($position),
        allow: ({ range }) => slashAllowedAt(editor, range.from),
        // After Escape, the next change that still matches opens the menu again.
        shouldResetDismissed: ({ transaction }) => transaction.docChanged,
        items: ({ query }) => filterSlashItems(query),
        command: ({ editor: target, range, props: item }) => runSlashItem(target, item.id, range),
        render: slashMenuSession,
      }),
    ];
  },
});
