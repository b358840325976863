// The editor's own copy, cut, paste and drop of images.
import type { Editor } from "@tiptap/core";
import { NodeSelection, Plugin, PluginKey } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { hasNativeBridge } from "../../shell/bridge";
import { invoke } from "../../shell/invoke";
import { hasImageHint, onlyTheSystemClipboardCanTell, pastedImageFiles } from "./clipboardRules";
import { buildFigurePayloadText, FIGURE_PAYLOAD_TYPE, readFigurePayload } from "./figurePayload";
import { copyFigureToSystemClipboard, importClipboardImageAt, importImageFiles, isImageFileName, isSupportedImageFile } from "./imageImports";
import { imageInsertionPoint } from "./insertionPoints";

export const IMAGE_DROP_PASTE_KEY = new PluginKey("imageFigureDropPaste");

function selectedFigurePos(editor: Editor): number | null {
  const { selection } = editor.state;
  return selection instanceof NodeSelection && selection.node.type.name === "imageFigure" ? selection.from : null;
}

function insertPlainText(editor: Editor, at: number, text: string): void {
  const trimmed = text.trim();
  if (trimmed === "") return;
  const { state, view } = editor;
  view.dispatch(state.tr.insertText(trimmed, at));
}

/**
 * A paste whose clipboard the web view names no types of: an image-only clipboard (a
 * screenshot), or text offered only as UTF8_STRING or STRING (terminals). Inside the desktop
 * program the host reads the system clipboard alone, its image first, else its text. Nothing more
 * is read from the web view's clipboard data: each read there makes the web view fetch the
 * clipboard again, and an owner that serves one large transfer at a time (xclip) cuts the host's
 * image short when another read overlaps it.
 */
function takeUnnamedPaste(editor: Editor, event: ClipboardEvent): boolean {
  const data = event.clipboardData;
  if (!data || !onlyTheSystemClipboardCanTell(data, hasNativeBridge())) return false;
  event.preventDefault();
  const at = editor.state.selection.from;
  void (async () => {
    const result = await importClipboardImageAt(editor, imageInsertionPoint(editor.state.doc, at));
    if (result !== "coming") await pasteHostText(editor);
  })();
  return true;
}

/** The system clipboard's text, pasted as the editor pastes text. */
async function pasteHostText(editor: Editor): Promise<void> {
  let text = "";
  try {
    const read = await invoke<string | null>("read_clipboard_text");
    text = typeof read === "string" ? read : "";
  } catch (error) {
    console.error("[image] Failed to read the clipboard's text:", error);
  }
  if (text.trim() === "" || editor.isDestroyed || !editor.isEditable) return;
  // An event without clipboard data: this plugin leaves it to the editor's own text paste.
  if (!editor.view.pasteText(text, new Event("paste") as ClipboardEvent)) insertPlainText(editor, editor.state.selection.from, text);
}

/** Copy or cut of a node-selected figure; answers whether it was taken. */
export function copyOrCutSelectedFigure(editor: Editor, mode: "copy" | "cut", event?: ClipboardEvent): boolean {
  const pos = selectedFigurePos(editor);
  if (pos === null || !hasNativeBridge()) return false;
  const node = editor.state.doc.nodeAt(pos)!;
  const payload = buildFigurePayloadText(node);
  if (event) {
    event.preventDefault();
    event.stopPropagation();
    const alt = typeof node.attrs.alt === "string" ? node.attrs.alt.trim() : "";
    event.clipboardData?.setData("text/plain", alt || "Image");
    if (payload) event.clipboardData?.setData(FIGURE_PAYLOAD_TYPE, payload);
  }
  if (mode === "cut" && !editor.isEditable) return true;
  void copyFigureToSystemClipboard(editor, pos, mode);
  return true;
}

function handlePaste(editor: Editor, event: ClipboardEvent): boolean {
  const data = event.clipboardData;
  if (!data) return false;
  const inShell = hasNativeBridge();
  const payload = readFigurePayload(data.getData(FIGURE_PAYLOAD_TYPE));
  const files = pastedImageFiles(data);
  const at = editor.state.selection.from;
  const plain = data.getData("text/plain") ?? "";
  const importFiles = () => importImageFiles(editor, files, at, { payload, useCache: true });
  const clipboardThenText = async () => {
    const result = await importClipboardImageAt(editor, imageInsertionPoint(editor.state.doc, at));
    if (result !== "coming") insertPlainText(editor, editor.state.selection.from, plain);
  };
  if (!hasImageHint(data, inShell)) {
    if (files.length > 0) {
      event.preventDefault();
      void importFiles();
      return true;
    }
    if (inShell && isImageFileName(plain)) {
      event.preventDefault();
      void clipboardThenText();
      return true;
    }
    return false;
  }
  event.preventDefault();
  if (inShell && files.length <= 1) {
    void (async () => {
      const result = await importClipboardImageAt(editor, imageInsertionPoint(editor.state.doc, at));
      if (result === "coming") return;
      if (files.length > 0) await importFiles();
      else insertPlainText(editor, editor.state.selection.from, plain);
    })();
  } else if (files.length > 0) {
    void importFiles();
  }
  return true;
}

function handleDrop(editor: Editor, view: EditorView, event: DragEvent): boolean {
  const files = Array.from(event.dataTransfer?.files ?? []);
  if (!files.some(isSupportedImageFile)) return false;
  event.preventDefault();
  const at = view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos ?? editor.state.selection.from;
  void importImageFiles(editor, files, at, { payload: null, useCache: false });
  return true;
}

export function imageFigureDropPaste(editor: Editor): Plugin {
  return new Plugin({
    key: IMAGE_DROP_PASTE_KEY,
    props: {
      handleDOMEvents: {
        copy: (_view, event) => copyOrCutSelectedFigure(editor, "copy", event),
        cut: (_view, event) => copyOrCutSelectedFigure(editor, "cut", event),
        // Before the editor's own paste reads the clipboard data.
        paste: (_view, event) => takeUnnamedPaste(editor, event),
      },
      handlePaste: (_view, event) => handlePaste(editor, event),
      handleDrop: (view, event) => handleDrop(editor, view, event as DragEvent),
    },
  });
}
