import { Editor, type JSONContent } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { TextSelection } from "@tiptap/pm/state";
import { createEditorExtensions } from "../extensions/createEditorExtensions";
import { normalizeDocument } from "../document/normalizeDocument";
import { skipDictionaryForTests } from "../spellcheck/spellDictionary";

/**
 * happy-dom fires "selectionchange" synchronously inside Selection.collapse(), and on
 * every write even when nothing changed, so the editor reads a half-written selection
 * while still writing it and loops. Browsers send the event only for real changes, as a
 * queued task. Tests change the selection only through the editor, so the event is dropped.
 */
function dropSelectionChangeEvents(doc: Document): void {
  const marker = "__velmorNoSelectionChange";
  const patched = doc as Document & Record<string, unknown>;
  if (patched[marker]) return;
  patched[marker] = true;
  const dispatch = doc.dispatchEvent.bind(doc);
  doc.dispatchEvent = (event: Event) => (event.type === "selectionchange" ? true : dispatch(event));
}

if (typeof document !== "undefined") dropSelectionChangeEvents(document);
skipDictionaryForTests();

/** A mounted editor with the page extensions, for tests that drive it like a user. */
export function createTestEditor(content: unknown = null): Editor {
  const element = document.createElement("div");
  document.body.appendChild(element);
  const editor = new Editor({
    element,
    extensions: createEditorExtensions(),
    content: normalizeDocument(content) as JSONContent,
    injectCSS: false,
  });
  // The first transaction is where the block rules first run, as the focusing at creation does.
  editor.view.dispatch(editor.state.tr);
  return editor;
}

export function destroyTestEditor(editor: Editor): void {
  const parent = editor.view.dom.parentElement;
  editor.destroy();
  parent?.remove();
}

const isMac = typeof navigator !== "undefined" && /Mac|iP(hone|[oa]d)/.test(navigator.platform);

/** Presses a key the way the browser reports it, e.g. "Enter", "Mod-a", "Shift-Tab", "Mod-Alt-1". */
export function pressKey(editor: Editor, combo: string): KeyboardEvent {
  const parts = combo.split("-");
  let key = parts.pop() as string;
  if (key === "" && combo.endsWith("-")) key = "-";
  const mods = new Set(parts);
  const mod = mods.has("Mod");
  const shift = mods.has("Shift");
  if (shift && key.length === 1 && /[a-z]/.test(key)) key = key.toUpperCase();
  if (shift && /^[0-9]$/.test(key)) key = "!@#$%^&*()"[Number(key) === 0 ? 9 : Number(key) - 1];
  const event = new KeyboardEvent("keydown", {
    key,
    code: /^[0-9]$/.test(combo.slice(-1)) ? `Digit${combo.slice(-1)}` : undefined,
    keyCode: keyCodeOf(combo.slice(-1), key),
    ctrlKey: mods.has("Ctrl") || (mod && !isMac),
    metaKey: mods.has("Meta") || (mod && isMac),
    altKey: mods.has("Alt"),
    shiftKey: shift,
    bubbles: true,
    cancelable: true,
  });
  editor.view.dom.dispatchEvent(event);
  return event;
}

function keyCodeOf(last: string, key: string): number {
  const named: Record<string, number> = { Enter: 13, Backspace: 8, Delete: 46, Tab: 9, Escape: 27 };
  if (named[key] !== undefined) return named[key];
  if (/^[0-9]$/.test(last)) return 48 + Number(last);
  if (/^[a-zA-Z]$/.test(last)) return last.toUpperCase().charCodeAt(0);
  return 0;
}

/** Types text one character at a time through the editor's text-input path, input rules included. */
export function typeText(editor: Editor, text: string): void {
  for (const char of text) {
    const { view } = editor;
    const { from, to } = view.state.selection;
    const handled = view.someProp("handleTextInput", (handler) =>
      handler(view, from, to, char, () => view.state.tr.insertText(char, from, to)),
    );
    if (!handled) view.dispatch(view.state.tr.insertText(char, from, to));
  }
}

export function setCaret(editor: Editor, pos: number, head: number = pos): void {
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos, head)));
}

/** Position just inside the text of the first node matching the test, plus an offset. */
export function textPos(doc: ProseMirrorNode, text: string, offset = 0): number {
  let found = -1;
  doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isText && node.text!.includes(text)) {
      found = pos + node.text!.indexOf(text) + offset;
      return false;
    }
    return true;
  });
  if (found < 0) throw new Error(`text not found: ${text}`);
  return found;
}

/** The document as JSON without block ids, which are random. */
export function shape(editor: Editor): JSONContent {
  return stripIds(editor.getJSON());
}

function stripIds(node: JSONContent): JSONContent {
  const out: JSONContent = { ...node };
  if (out.attrs && "blockId" in out.attrs) {
    const { blockId: _id, ...rest } = out.attrs;
    out.attrs = rest;
  }
  if (out.content) out.content = out.content.map(stripIds);
  return out;
}

/** Top-level block types with their text, the quickest view of a document's structure. */
export function outline(editor: Editor): string[] {
  const rows: string[] = [];
  editor.state.doc.forEach((node) => rows.push(`${node.type.name}:${node.textContent}`));
  return rows;
}
