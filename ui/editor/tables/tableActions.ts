import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { EditorState } from "@tiptap/pm/state";
import {
  addColumnAfter,
  addColumnBefore,
  addRowAfter,
  addRowBefore,
  deleteColumn,
  deleteRow,
  deleteTable,
  TableMap,
} from "@tiptap/pm/tables";
import type { Transaction } from "@tiptap/pm/state";
import { tableAround, isTableNodeSelection } from "./tableSelection";

export const TABLE_ACTION_IDS = [
  "table.add-row-before",
  "table.add-row-after",
  "table.add-column-before",
  "table.add-column-after",
  "table.delete-row",
  "table.delete-column",
  "table.delete-table",
] as const;

export type TableActionId = (typeof TABLE_ACTION_IDS)[number];

const TEXT_COLUMN_PX = 760;
const GUTTER_PX = 24;
const MIN_COLUMN_PX = 80;

type StateCommand = (state: EditorState, dispatch?: (tr: Transaction) => void) => boolean;

const COMMANDS: Record<TableActionId, StateCommand> = {
  "table.add-row-before": addRowBefore,
  "table.add-row-after": addRowAfter,
  "table.add-column-before": addColumnBefore,
  "table.add-column-after": addColumnAfter,
  "table.delete-row": deleteRow,
  "table.delete-column": deleteColumn,
  "table.delete-table": deleteTable,
};

const ADD_ACTIONS = new Set<string>(["table.add-row-before", "table.add-row-after", "table.add-column-before", "table.add-column-after"]);
const COLUMN_ADDS = new Set<string>(["table.add-column-before", "table.add-column-after"]);

function isTableActionId(id: string): id is TableActionId {
  return (TABLE_ACTION_IDS as readonly string[]).includes(id);
}

/** The most columns a table may be given from the menu, for a surface of this client width. */
export function maxTableColumns(surfaceWidth: number | null | undefined): number {
  const width = typeof surfaceWidth === "number" && surfaceWidth > 0 ? surfaceWidth : TEXT_COLUMN_PX;
  const available = Math.max(MIN_COLUMN_PX, width - GUTTER_PX);
  return Math.max(1, Math.floor(available / MIN_COLUMN_PX));
}

/** The table an action is about: selected, around either end, or right before or after the selection. */
export function actionTable(state: EditorState): ProseMirrorNode | null {
  const { selection, doc } = state;
  if (isTableNodeSelection(selection)) return selection.node;
  const around = tableAround(selection.$from) ?? tableAround(selection.$to);
  if (around) return around.table;
  const $start = doc.resolve(selection.from);
  const before = $start.nodeBefore;
  if (before?.type.spec.tableRole === "table") return before;
  const after = $start.nodeAfter;
  if (after?.type.spec.tableRole === "table") return after;
  return null;
}

function surfaceWidth(editor: Editor): number | null {
  const surface = editor.view.dom.closest(".editor-surface");
  return surface ? surface.clientWidth : null;
}

function underColumnCap(editor: Editor): boolean {
  const table = actionTable(editor.state);
  if (!table) return false;
  return TableMap.get(table).width < maxTableColumns(surfaceWidth(editor));
}

export function canRunTableAction(editor: Editor, id: string): boolean {
  if (!isTableActionId(id) || !editor.isEditable) return false;
  if (COLUMN_ADDS.has(id) && !underColumnCap(editor)) return false;
  return COMMANDS[id](editor.state);
}

/** Runs a table action; adding keeps the selection where it was, deleting focuses the editor first. */
export function runTableAction(editor: Editor, id: string): boolean {
  if (!isTableActionId(id) || !editor.isEditable) return false;
  if (COLUMN_ADDS.has(id) && !underColumnCap(editor)) return false;
  const { view } = editor;
  if (!ADD_ACTIONS.has(id)) {
    view.focus();
    return COMMANDS[id](view.state, view.dispatch);
  }
  const bookmark = view.state.selection.getBookmark();
  return COMMANDS[id](view.state, (tr) => {
    try {
      tr.setSelection(bookmark.map(tr.mapping).resolve(tr.doc));
    } catch {
      // The old selection no longer maps: the command's own stays.
    }
    view.dispatch(tr.scrollIntoView());
  });
}
