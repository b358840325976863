import { useCallback, useRef, useState, type RefObject } from "react";
import { invoke } from "../../shell/invoke";
import type { EditorContextMenuRequest, PageEditorHandle, PageWidth } from "../component/types";
import { addWordToDictionary, ignoreWord } from "../spellcheck/spellDictionary";
import { insertImagesFromMenu, replaceImageFromMenu } from "../figures/imageMenuActions";
import type { ContextMenuAction } from "./contextMenuItems";

export interface ContextMenuHost {
  onSetPageWidth?: (width: PageWidth) => void;
  onDisableSpellcheck?: () => void;
}

/** The clipboard's text through the host, or the web view's own when the host has none to give. */
async function clipboardText(): Promise<string | null> {
  try {
    const text = await invoke<string | null>("read_clipboard_text");
    return typeof text === "string" ? text : null;
  } catch {
    try {
      return await navigator.clipboard.readText();
    } catch {
      return null;
    }
  }
}

function runDocumentCommand(command: "cut" | "copy"): void {
  try {
    document.execCommand(command);
  } catch {
    // The platform refused; nothing to report.
  }
}

/** The context menu's state and actions for one page editor. */
export function useEditorContextMenu(handleRef: RefObject<PageEditorHandle | null>, host: ContextMenuHost) {
  const [request, setRequest] = useState<EditorContextMenuRequest | null>(null);
  const isOpenRef = useRef(false);
  const hostRef = useRef(host);
  hostRef.current = host;

  const open = useCallback((next: EditorContextMenuRequest) => {
    isOpenRef.current = true;
    setRequest(next);
  }, []);

  const close = useCallback(() => {
    isOpenRef.current = false;
    setRequest(null);
  }, []);

  const clipboard = useCallback(
    async (kind: "cut" | "copy" | "paste", current: EditorContextMenuRequest) => {
      const handle = handleRef.current;
      if (!handle) {
        close();
        return;
      }
      if (kind !== "paste") {
        if (await handle.copyOrCutImageFigureAtPos(current.imageFigurePos, kind)) {
          close();
          return;
        }
        handle.focusEditor();
        close();
        runDocumentCommand(kind);
        return;
      }
      const atEnd = current.insertionFallback === "document-end";
      if (!atEnd) handle.focusEditor();
      close();
      try {
        const pasted = atEnd ? await handle.pasteImageFromClipboardAtDocumentEnd() : await handle.pasteImageFromClipboard();
        if (pasted) return;
        const text = await clipboardText();
        if (!text) return;
        if (atEnd) handle.insertTextAtDocumentEnd(text);
        else handle.insertTextAtSelection(text);
      } catch {
        // A failed paste leaves the page as it was.
      }
    },
    [close, handleRef],
  );

  const run = useCallback(
    (action: ContextMenuAction) => {
      const current = request;
      const handle = handleRef.current;
      if (!current) return;
      switch (action.kind) {
        case "suggestion":
          if (current.spellContext) handle?.replaceRange(current.spellContext.from, current.spellContext.to, action.word);
          close();
          return;
        case "ignore":
          if (current.spellContext) ignoreWord(current.spellContext.word);
          handle?.triggerSpellRecheck();
          close();
          return;
        case "add-to-dictionary":
          if (current.spellContext) addWordToDictionary(current.spellContext.word);
          handle?.triggerSpellRecheck();
          close();
          return;
        case "disable-spellcheck":
          hostRef.current.onDisableSpellcheck?.();
          close();
          return;
        case "cut":
        case "copy":
        case "paste":
          void clipboard(action.kind, current);
          return;
        case "table":
          handle?.runTableAction(action.id);
          close();
          return;
        case "delete-image":
          close();
          if (current.imageFigurePos !== null) handle?.deleteImageFigureAtPos(current.imageFigurePos);
          return;
        case "insert-image":
          close();
          if (handle) void insertImagesFromMenu(handle, current.insertionFallback === "document-end");
          return;
        case "replace-image":
          close();
          if (handle && current.imageFigurePos !== null) void replaceImageFromMenu(handle, current.imageFigurePos);
          return;
        case "crop-image":
        case "reset-crop":
          close();
          window.dispatchEvent(
            new CustomEvent(action.kind === "crop-image" ? "velmor:start-crop" : "velmor:reset-crop", {
              detail: { pos: current.imageFigurePos },
            }),
          );
          return;
        default:
          close();
      }
    },
    [clipboard, close, handleRef, request],
  );

  const setPageWidth = useCallback(
    (width: PageWidth) => {
      hostRef.current.onSetPageWidth?.(width);
      close();
    },
    [close],
  );

  return { request, isOpen: request !== null, isOpenRef, open, close, run, setPageWidth };
}
