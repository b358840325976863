import type { Editor, JSONContent } from "@tiptap/core";
import { Mark, type Node as ProseMirrorNode, type Schema } from "@tiptap/pm/model";
import { Selection, TextSelection, type Transaction } from "@tiptap/pm/state";
import { canRunEditorCommand, runEditorCommand } from "../commands/namedCommands";
import { createEmptyDocument } from "../document/documentJson";
import { normalizeDocument } from "../document/normalizeDocument";
import { DEFAULT_MATCH_LIMIT, findQueryMatches, prepareQueryMatches } from "../search/queryMatches";
import { isInTitle, leadingTitle, textSelectionIfValid, titleSelected } from "../extensions/structure";
import type { SpellcheckStorage } from "../spellcheck/spellcheckPlugin";
import { canRunTableAction, runTableAction } from "../tables/tableActions";
import { createFigureHandleMethods } from "../figures/figureHandle";
import { forgetSelectionAtBlur, holdSelectionForMenu } from "./heldSelection";
import { rememberBodySelection, type EditorSession } from "./editorSession";
import type { PageEditorHandle, ReplaceDocumentOptions } from "./types";

export const FROM_SIDEBAR_RENAME = "fromSidebarRename";

interface OwnStorage {
  spellcheckPlugin: SpellcheckStorage;
  slashHint: { enabled: boolean };
}

/** The storage of the editor's own extensions. */
export function editorStorage(editor: Editor): OwnStorage {
  return editor.storage as unknown as OwnStorage;
}

/** The host's handle on one editor; every method reads the session afresh. */
export function createPageEditorHandle(session: EditorSession): PageEditorHandle {
  const current = (): Editor | null => {
    const { editor } = session;
    return editor && !editor.isDestroyed ? editor : null;
  };
  const editable = (): Editor | null => {
    const editor = current();
    return editor && editor.isEditable ? editor : null;
  };

  return {
    getPageId: () => (current() ? session.pageId : ""),

    setTitleText(text) {
      const editor = current();
      if (editor) setTitleText(editor, text);
    },

    replaceDocumentContent(doc, options?: ReplaceDocumentOptions) {
      const editor = current();
      if (!editor || !session.ready) return false;
      forgetSelectionAtBlur(session);
      replaceDocument(editor, doc, options?.emitUpdate ?? true);
      return true;
    },

    getSelectionRange() {
      const editor = current();
      if (!editor) return { from: 0, to: 0 };
      const { from, to } = editor.state.selection;
      return { from, to };
    },

    holdSelection() {
      const editor = current();
      return editor ? holdSelectionForMenu(session, editor) : null;
    },

    hasSelection: () => {
      const editor = current();
      return editor ? !editor.state.selection.empty : false;
    },

    getQueryMatches(query, limit = DEFAULT_MATCH_LIMIT) {
      const editor = current();
      return editor ? findQueryMatches(editor.state.doc, query, limit) : [];
    },

    prepareQueryMatches() {
      const editor = current();
      if (editor) prepareQueryMatches(editor.state.doc);
    },

    // A selection the host sets replaces the one the editor lost the focus with.
    focusMatchRange(from, to) {
      const editor = current();
      if (editor) forgetSelectionAtBlur(session);
      return editor ? selectAndReveal(editor, from, to) : false;
    },

    focusFirstMatch(query) {
      const editor = current();
      if (!editor) return false;
      forgetSelectionAtBlur(session);
      const [first] = findQueryMatches(editor.state.doc, query, 1);
      return first ? selectAndReveal(editor, first.from, first.to) : false;
    },

    focusEditor() {
      current()?.commands.focus();
    },

    // The bare editor has no menu; the host that gives it one answers for it.
    closeContextMenu() {},

    runCommand(id) {
      const editor = editable();
      if (!editor) return false;
      moveSelectionOutOfTitle(editor, session);
      return runEditorCommand(editor, id);
    },

    canRunCommand(id) {
      const editor = editable();
      return editor ? canRunEditorCommand(editor, id) : false;
    },

    runTableAction(id) {
      const editor = editable();
      return editor ? runTableAction(editor, id) : false;
    },

    canRunTableAction(id) {
      const editor = editable();
      return editor ? canRunTableAction(editor, id) : false;
    },

    insertTextAtSelection(text) {
      const editor = editable();
      if (!editor) return false;
      if (text === "") return true;
      return editor.chain().focus().insertContent(text).run();
    },

    insertTextAtDocumentEnd(text) {
      const editor = editable();
      if (!editor) return false;
      if (text === "") return true;
      moveCaretToDocumentEnd(editor);
      return editor.chain().focus().insertContent(text).run();
    },

    replaceRange(from, to, text) {
      const editor = editable();
      if (!editor) return false;
      return replaceRange(editor, from, to, text);
    },

    triggerSpellRecheck() {
      const editor = current();
      if (!editor) return;
      editorStorage(editor).spellcheckPlugin.recheckNeeded = true;
      editor.view.dispatch(editor.state.tr);
    },

    ...createFigureHandleMethods(current, editable),
  };
}

/** A sidebar rename: the title's text changes without an undo step and without a change report. */
export function setTitleText(editor: Editor, text: string): void {
  const { state } = editor;
  const title = leadingTitle(state.doc);
  if (!title) return;
  const end = title.nodeSize - 1;
  const tr = text === "" ? state.tr.delete(1, end) : state.tr.replaceWith(1, end, state.schema.text(text));
  editor.view.dispatch(tr.setMeta("addToHistory", false).setMeta(FROM_SIDEBAR_RENAME, true));
}

/**
 * Content from the host (a save in another window, a remote change): not an undo step. Only the
 * part that differs is replaced, so the caret and the selection stay where the user put them
 * (moved with the text around them) instead of going to the end of the page.
 */
export function replaceDocument(editor: Editor, value: unknown, emitUpdate: boolean): void {
  const { state } = editor;
  const doc = documentNode(state.schema, value);
  if (state.doc.eq(doc)) return;
  let tr = state.tr;
  // Blocks the other window gave other attributes (block ids it made for a page stored without
  // them) take the new ones in place first: otherwise every block would differ and the whole
  // page would be replaced, caret and all.
  takeAttributes(tr, state.doc, doc, 0);
  const start = tr.doc.content.findDiffStart(doc.content);
  const ends = start === null ? null : tr.doc.content.findDiffEnd(doc.content);
  if (start !== null && ends) {
    // Repeated text can make the two ends overlap the start; both are pushed past it alike.
    const overlap = Math.max(0, start - Math.min(ends.a, ends.b));
    tr.replace(start, ends.a + overlap, doc.slice(start, ends.b + overlap));
  }
  if (!tr.doc.eq(doc)) {
    // The differing part could not be fitted on its own: the whole document, the selection kept
    // at its offsets as far as the new document allows.
    const { from, to } = state.selection;
    tr = state.tr.replaceWith(0, state.doc.content.size, doc.content);
    const size = tr.doc.content.size;
    tr.setSelection(TextSelection.between(tr.doc.resolve(Math.min(from, size)), tr.doc.resolve(Math.min(to, size))));
  }
  tr.setMeta("addToHistory", false);
  if (!emitUpdate) tr.setMeta("preventUpdate", true);
  editor.view.dispatch(tr);
}

/** The same nodes, text and marks, whatever their attributes. */
function sameShape(a: ProseMirrorNode, b: ProseMirrorNode): boolean {
  if (a.type !== b.type || !Mark.sameSet(a.marks, b.marks)) return false;
  if (a.isText) return a.text === b.text;
  if (a.childCount !== b.childCount) return false;
  for (let i = 0; i < a.childCount; i += 1) if (!sameShape(a.child(i), b.child(i))) return false;
  return true;
}

/**
 * Gives the children of `before` (its content starting at `at`) the attributes of their
 * counterparts in `after`: the runs of unchanged children at the start and at the end, and,
 * when as many children changed on each side, those one for one where their types agree; and
 * so on down through blocks holding blocks. Sizes do not change, so positions stay valid.
 */
function takeAttributes(tr: Transaction, before: ProseMirrorNode, after: ProseMirrorNode, at: number): void {
  const starts: number[] = [];
  for (let i = 0, pos = at; i < before.childCount; pos += before.child(i).nodeSize, i += 1) starts.push(pos);
  const take = (i: number, j: number) => {
    const old = before.child(i);
    const next = after.child(j);
    if (old.type !== next.type) return;
    if (JSON.stringify(old.attrs) !== JSON.stringify(next.attrs)) tr.setNodeMarkup(starts[i], undefined, next.attrs, old.marks);
    if (!old.isTextblock && !old.isLeaf) takeAttributes(tr, old, next, starts[i] + 1);
  };
  const pairs = Math.min(before.childCount, after.childCount);
  let head = 0;
  while (head < pairs && sameShape(before.child(head), after.child(head))) head += 1;
  let tail = 0;
  while (head + tail < pairs && sameShape(before.child(before.childCount - 1 - tail), after.child(after.childCount - 1 - tail))) tail += 1;
  for (let i = 0; i < head; i += 1) take(i, i);
  for (let k = 1; k <= tail; k += 1) take(before.childCount - k, after.childCount - k);
  if (before.childCount === after.childCount) for (let i = head; i < before.childCount - tail; i += 1) take(i, i);
}

/** The normalised document, or the empty document when the schema cannot read it. */
export function documentNode(schema: Schema, value: unknown): ProseMirrorNode {
  try {
    return schema.nodeFromJSON(normalizeDocument(value) as JSONContent);
  } catch (error) {
    console.warn("[editor] Replacement content could not be read; showing an empty page.", error);
    return schema.nodeFromJSON(createEmptyDocument());
  }
}

function selectAndReveal(editor: Editor, from: number, to: number): boolean {
  if (!(from < to)) return false;
  const size = editor.state.doc.content.size;
  if (from < 0 || to > size) return false;
  return editor.chain().focus().setTextSelection({ from, to }).scrollIntoView().run();
}

/**
 * Menu commands never act on the title: with the caret there, the last selection in the
 * body comes back, or the start of the block after the title when there was none.
 */
function moveSelectionOutOfTitle(editor: Editor, session: EditorSession): void {
  const { state } = editor;
  const { doc } = state;
  if (!isInTitle(doc, state.selection.from) && !titleSelected(state)) return;
  let range = session.lastBodySelection;
  if (!range) {
    const title = leadingTitle(doc);
    if (!title || doc.childCount < 2) return;
    const start = Selection.findFrom(doc.resolve(title.nodeSize), 1, true);
    if (!start) return;
    range = { from: start.from, to: start.to };
  }
  const size = doc.content.size;
  const from = Math.min(Math.max(range.from, 1), size);
  const to = Math.min(Math.max(range.to, from), size);
  const selection = textSelectionIfValid(doc, from, to);
  if (!selection) return;
  editor.view.dispatch(state.tr.setSelection(selection));
  rememberBodySelection(session, editor.state);
}

/** The caret goes to the end of the last body text block, or into a new paragraph after the last block. */
function moveCaretToDocumentEnd(editor: Editor): void {
  const { state } = editor;
  const { doc } = state;
  const last = doc.lastChild;
  const tr = state.tr;
  if (last && last.isTextblock && last.type.name !== "title") {
    tr.setSelection(TextSelection.create(doc, doc.content.size - 1));
  } else {
    tr.insert(doc.content.size, state.schema.nodes.paragraph.create());
    tr.setSelection(TextSelection.create(tr.doc, tr.doc.content.size - 1));
  }
  editor.view.dispatch(tr.scrollIntoView());
  editor.commands.focus();
}

function replaceRange(editor: Editor, from: number, to: number, text: string): boolean {
  const { state } = editor;
  if (!(Number.isInteger(from) && Number.isInteger(to)) || from < 0 || from >= to || to > state.doc.content.size) {
    return false;
  }
  try {
    const replacement = text === "" ? state.schema.nodes.paragraph.create() : state.schema.text(text);
    const before = state.doc;
    editor.view.dispatch(state.tr.replaceWith(from, to, replacement));
    return editor.state.doc !== before;
  } catch {
    return false;
  }
}
