import { Extension, type CommandProps } from "@tiptap/core";
import { liftListItem, sinkListItem } from "@tiptap/pm/schema-list";
import { TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { adjustNestedNumbering } from "./listNesting";
import { findListItem, isInTable } from "./structure";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    indent: {
      /** Raises the indent of the selected paragraphs by one level. */
      indent: () => ReturnType;
      /** Lowers the indent of the selected paragraphs by one level. */
      outdent: () => ReturnType;
    };
  }
}

export const MAX_INDENT = 8;
export const INDENT_STEP_PX = 28;

/** Paragraph indentation, and Tab / Shift-Tab moving list items between levels. */
export const indent = Extension.create({
  name: "indent",
  priority: 101,

  addGlobalAttributes() {
    return [
      {
        types: ["paragraph"],
        attributes: {
          indent: {
            default: 0,
            parseHTML: (element: HTMLElement) => {
              const value = Number.parseInt(element.getAttribute("data-indent") ?? "", 10);
              return Number.isNaN(value) ? 0 : value;
            },
            renderHTML: (attributes: Record<string, unknown>) => {
              const level = Number(attributes.indent);
              if (!level) return {};
              return { "data-indent": String(level), style: `margin-inline-start: ${level * INDENT_STEP_PX}px` };
            },
          },
        },
      },
    ];
  },

  addCommands() {
    return {
      indent: () => (props: CommandProps) => changeIndent(props, 1),
      outdent: () => (props: CommandProps) => changeIndent(props, -1),
    };
  },

  addKeyboardShortcuts() {
    const dispatch = (tr: Transaction) => this.editor.view.dispatch(tr);
    return {
      Tab: () => {
        const { state } = this.editor;
        if (isInTable(state.selection.$from)) return false;
        const item = findListItem(state.selection.$from);
        if (!item) return this.editor.commands.indent();
        if (state.selection.$from.index(item.depth - 1) > 0) moveItem(state, dispatch, "sink", item.node.type.name);
        return true;
      },
      "Shift-Tab": () => {
        const { state } = this.editor;
        if (isInTable(state.selection.$from)) return false;
        const item = findListItem(state.selection.$from);
        if (!item) return this.editor.commands.outdent();
        moveItem(state, dispatch, "lift", item.node.type.name);
        return true;
      },
      Enter: () => insertTaskAboveChecked(this.editor.state, dispatch),
      Backspace: () => {
        const { selection } = this.editor.state;
        const { $from } = selection;
        const atParagraphStart =
          selection.empty && $from.parent.type.name === "paragraph" && $from.parentOffset === 0;
        if (!atParagraphStart || findListItem($from) || !(Number($from.parent.attrs.indent) > 0)) return false;
        return this.editor.commands.outdent();
      },
    };
  },
});

/** Both directions do nothing (but succeed) inside list items; elsewhere one step for all touched paragraphs. */
function changeIndent({ state, tr, dispatch }: CommandProps, direction: 1 | -1): boolean {
  const { selection } = state;
  if (findListItem(selection.$from)) return true;
  const ceiling = direction > 0 ? Math.min(MAX_INDENT, referenceIndent(state) + 1) : MAX_INDENT;
  const changes: Array<{ pos: number; indent: number }> = [];
  state.doc.nodesBetween(selection.from, selection.to, (node, pos) => {
    if (node.type.name !== "paragraph") return;
    const current = Number(node.attrs.indent) || 0;
    const next = Math.min(ceiling, Math.max(0, current + direction));
    if (next !== current) changes.push({ pos, indent: next });
  });
  if (dispatch) for (const change of changes) tr.setNodeAttribute(change.pos, "indent", change.indent);
  return true;
}

/** The indent of the top-level block before the caret's one, when that block is a paragraph. */
function referenceIndent(state: EditorState): number {
  const { $from } = state.selection;
  if ($from.depth < 1) return 0;
  const index = $from.index(0);
  const previous = index > 0 ? state.doc.child(index - 1) : null;
  return previous?.type.name === "paragraph" ? Number(previous.attrs.indent) || 0 : 0;
}

function moveItem(
  state: EditorState,
  dispatch: (tr: Transaction) => void,
  direction: "sink" | "lift",
  itemTypeName: string,
): void {
  const itemType = state.schema.nodes[itemTypeName];
  const command = direction === "sink" ? sinkListItem(itemType) : liftListItem(itemType);
  let moved: Transaction | null = null;
  command(state, (tr) => {
    moved = tr;
  });
  if (!moved) return;
  adjustNestedNumbering(moved);
  dispatch(moved);
}

/** Enter at the very start of a checked task item with text adds an unchecked item above it. */
function insertTaskAboveChecked(state: EditorState, dispatch: (tr: Transaction) => void): boolean {
  const { selection } = state;
  const { $from } = selection;
  if (!selection.empty || $from.parentOffset !== 0 || $from.depth < 2) return false;
  const item = $from.node($from.depth - 1);
  const isFirstChild = $from.index($from.depth - 1) === 0;
  if (item.type.name !== "taskItem" || !isFirstChild || item.attrs.checked !== true) return false;
  if ($from.parent.textContent === "") return false;
  const { taskItem, paragraph } = state.schema.nodes;
  const itemPos = $from.before($from.depth - 1);
  const fresh = taskItem.create({ checked: false }, paragraph.create());
  const tr = state.tr.insert(itemPos, fresh);
  tr.setSelection(TextSelection.create(tr.doc, $from.pos + fresh.nodeSize)).scrollIntoView();
  dispatch(tr);
  return true;
}
