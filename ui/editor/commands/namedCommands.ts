import { CommandManager, type ChainedCommands, type Editor } from "@tiptap/core";
import { wrapInList } from "@tiptap/pm/schema-list";
import type { Transaction } from "@tiptap/pm/state";

/** The named commands the native menu, the bubble and the context menu run through the editor handle. */
export const EDITOR_COMMAND_IDS = [
  "edit.undo",
  "edit.redo",
  "format.bold",
  "format.italic",
  "format.underline",
  "format.highlight",
  "format.clear",
  "format.paragraph",
  "format.h1",
  "format.h2",
  "format.h3",
  "format.bullet-list",
  "format.numbered-list",
  "format.checklist",
  "format.quote",
  "format.separator",
] as const;

export type EditorCommandId = (typeof EDITOR_COMMAND_IDS)[number];

type Step = (chain: ChainedCommands) => ChainedCommands;

const PLAIN_COMMANDS: Record<string, Step> = {
  "edit.undo": (c) => c.undo(),
  "edit.redo": (c) => c.redo(),
  "format.bold": (c) => c.toggleBold(),
  "format.italic": (c) => c.toggleItalic(),
  "format.underline": (c) => c.toggleUnderline(),
  "format.highlight": (c) => c.toggleHighlight(),
  "format.clear": (c) => c.unsetAllMarks(),
  "format.paragraph": (c) => c.setParagraph(),
  "format.h1": (c) => c.setHeading({ level: 1 }),
  "format.h2": (c) => c.setHeading({ level: 2 }),
  "format.h3": (c) => c.setHeading({ level: 3 }),
  "format.quote": (c) => c.toggleBlockquote(),
  "format.separator": (c) => c.setHorizontalRule(),
};

interface ListCommand {
  toggle: Step;
  listType: string;
}

const LIST_COMMANDS: Record<string, ListCommand> = {
  "format.bullet-list": { toggle: (c) => c.toggleBulletList(), listType: "bulletList" },
  "format.numbered-list": { toggle: (c) => c.toggleOrderedList(), listType: "orderedList" },
  "format.checklist": { toggle: (c) => c.toggleTaskList(), listType: "taskList" },
};

export function isEditorCommandId(id: string): id is EditorCommandId {
  return (EDITOR_COMMAND_IDS as readonly string[]).includes(id);
}

/** Focuses the editor (keeping its selection) and runs the named command; false when it does not apply. */
export function runEditorCommand(editor: Editor, id: string): boolean {
  if (!isEditorCommandId(id)) return false;
  const focus = (chain: ChainedCommands) =>
    chain.focus(null, { scrollIntoView: id !== "format.highlight" });
  const plan = commandPlan(editor, id);
  if (!plan) {
    focus(editor.chain()).run();
    return false;
  }
  return plan(focus(editor.chain())).run();
}

/** The dry run of `runEditorCommand`: would the command apply, the editor's own rules included. */
export function canRunEditorCommand(editor: Editor, id: string): boolean {
  if (!isEditorCommandId(id)) return false;
  return commandPlan(editor, id) !== null;
}

/** The steps that would apply the command now, or null when nothing would apply. */
function commandPlan(editor: Editor, id: EditorCommandId): Step | null {
  const plain = PLAIN_COMMANDS[id];
  if (plain) return wouldApply(editor, plain) ? plain : null;
  const list = LIST_COMMANDS[id];
  if (wouldApply(editor, list.toggle)) return list.toggle;
  // A block that cannot become a list directly (a heading, say) becomes a paragraph first.
  const viaParagraph: Step = (c) => list.toggle(c.setParagraph());
  return canWrapAfterParagraph(editor, list.listType) ? viaParagraph : null;
}

const dryRunManagers = new WeakMap<Editor, CommandManager>();

/** A command manager whose chains act on a given transaction and never dispatch it. */
function dryRunManager(editor: Editor): CommandManager {
  let manager = dryRunManagers.get(editor);
  if (!manager) {
    manager = new CommandManager({ editor });
    dryRunManagers.set(editor, manager);
  }
  return manager;
}

/**
 * Applies the steps to a scratch transaction, then asks the editor state whether its
 * filters (the title must stay first) would let that transaction through.
 */
function wouldApply(editor: Editor, steps: Step): boolean {
  const tr = editor.state.tr;
  if (!steps(dryRunManager(editor).createChain(tr, true)).run()) return false;
  return !tr.docChanged || editor.state.applyTransaction(tr).transactions.length > 0;
}

function canWrapAfterParagraph(editor: Editor, listTypeName: string): boolean {
  const tr = editor.state.tr;
  if (!dryRunManager(editor).createChain(tr, true).setParagraph().run()) return false;
  const { state, transactions } = editor.state.applyTransaction(tr);
  if (tr.docChanged && transactions.length === 0) return false;
  const wrapped: Transaction[] = [];
  wrapInList(state.schema.nodes[listTypeName])(state, (next) => wrapped.push(next));
  return wrapped.length > 0 && state.applyTransaction(wrapped[0]).transactions.length > 0;
}
