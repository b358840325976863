import { Editor, type JSONContent } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { NodeSelection, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import {
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent as ReactMouseEvent,
  type Ref,
} from "react";
import { bubbleMenuExtension, createBubbleMenuHost } from "../bubble/bubbleMenuPlugin";
import { EditorBubbleMenu } from "../bubble/EditorBubbleMenu";
import { normalizeDocument } from "../document/normalizeDocument";
import { createEditorExtensions } from "../extensions/createEditorExtensions";
import { isInTable, leadingTitle } from "../extensions/structure";
import { spellContextAt } from "../spellcheck/spellcheckPlugin";
import { listenForPressesBesideText } from "./besideText";
import { createEditorSession, rememberBodySelection } from "./editorSession";
import { createDocumentReporter } from "./documentReport";
import { forgetSelectionAtBlur, rememberSelectionAtBlur } from "./heldSelection";
import { documentInOrder } from "./documentInOrder";
import { createPageEditorHandle, editorStorage, FROM_SIDEBAR_RENAME } from "./editorHandle";
import { editorFontFamily } from "./fonts";
import type { EditorContextMenuRequest, PageEditorHandle, PageEditorProps } from "./types";
import "../editor.css";
import "../lists.css";
import "../tables/tables.css";
import "../figures/figures.css";
import "../slash/slash.css";
import "../spellcheck/spellcheck.css";

/** Elements around the text whose own context menu wins over the page's. */
const OWN_CONTEXT_MENU =
  ".tiptap-content, .ProseMirror, button, a[href], input, textarea, select, [role='button'], [role='menu'], [role='menuitem'], [data-no-editor-background-contextmenu]";

/** Edits one page. The host keys it by page id, so another page gets a new component and editor. */
export function PageEditor({ ref, ...props }: PageEditorProps & { ref?: Ref<PageEditorHandle> }) {
  const {
    page,
    etag = null,
    readOnly = false,
    spellCheck = false,
    showSlashHint = true,
    showBubbleMenu = true,
    pageWidth = "standard",
    fontSize,
    fontFamily,
  } = props;

  const outerRef = useRef<HTMLDivElement>(null);
  const surfaceRef = useRef<HTMLDivElement>(null);
  const mountRef = useRef<HTMLDivElement>(null);
  const [session] = useState(() => createEditorSession(page.id));
  const [handle] = useState(() => createPageEditorHandle(session));
  const [reportDocument] = useState(createDocumentReporter);
  const [bubble] = useState(createBubbleMenuHost);
  const [editor, setEditor] = useState<Editor | null>(null);
  const latest = useRef({ props, etag, readOnly, spellCheck });
  latest.current = { props, etag, readOnly, spellCheck };

  useImperativeHandle(ref, () => handle, [handle]);

  useLayoutEffect(() => {
    const instance = new Editor({
      // Mounted below, once the document rules have run.
      element: null,
      extensions: [...createEditorExtensions(), bubbleMenuExtension(bubble)],
      content: normalizeDocument(page.content) as JSONContent,
      // Focusing inside the library's own creation timer can fail in the desktop web view and
      // then the editor never reports itself created; focus is given below instead.
      autofocus: false,
      editable: !latest.current.readOnly,
      injectCSS: false,
      editorProps: {
        attributes: () => ({
          class: "tiptap-content",
          "data-etag": latest.current.etag ?? "",
          spellcheck: latest.current.spellCheck ? "true" : "false",
        }),
        handleDOMEvents: {
          contextmenu: (view, event) => openTextContextMenu(view, event),
          // The user acting in the page again: the selection it lost the focus with is past.
          mousedown: () => void forgetSelectionAtBlur(session),
          mouseup: () => void forgetSelectionAtBlur(session),
          keydown: () => void forgetSelectionAtBlur(session),
        },
      },
      onCreate: () => {
        session.ready = true;
      },
      onDestroy: () => {
        session.ready = false;
      },
      onUpdate: ({ editor: updated, transaction }) => {
        if (!isReportable(transaction) || latest.current.readOnly) return;
        latest.current.props.onContentChange?.(reportDocument(updated.state.doc), { origin: "edit", pageId: session.pageId });
      },
      onBlur: ({ editor: blurred }) => {
        if (session.ready) rememberSelectionAtBlur(session, blurred);
      },
      onSelectionUpdate: ({ editor: updated, transaction }) => {
        // A selection the user's pointer made (not one read back as the focus returned).
        if (transaction.getMeta("pointer")) forgetSelectionAtBlur(session);
        if (session.ready) rememberBodySelection(session, updated.state);
      },
    });

    function openTextContextMenu(view: EditorView, event: MouseEvent): boolean {
      const open = latest.current.props.onOpenContextMenu;
      if (!open) return false;
      const found = view.posAtCoords({ left: event.clientX, top: event.clientY });
      const spellContext = found ? spellContextAt(view.state, found.pos) : null;
      // The picture under the pointer is found from its element: over a picture or its
      // placeholder the position under the pointer may lie beside the figure.
      let figurePos = figureOfElement(view, event.target);
      if (figurePos === null && found) figurePos = figureAt(view.state.doc, found.pos);
      if (figurePos === null) figurePos = handle.getSelectedImageFigurePos();
      const figure = figurePos === null ? null : view.state.doc.nodeAt(figurePos);
      if (figurePos !== null && figure) {
        const { selection } = view.state;
        if (!(selection instanceof NodeSelection && selection.from === figurePos)) {
          view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, figurePos)));
        }
      }
      const { selection } = view.state;
      const tableSelected = selection instanceof NodeSelection && selection.node.type.name === "table";
      event.preventDefault();
      open({
        ...contextMenuRequest(event, {
          hasSelection: !selection.empty,
          readOnly: latest.current.readOnly,
          inTable: tableSelected || isInTable(selection.$from),
          insertionFallback: "selection",
        }),
        imageFigurePos: figure ? figurePos : null,
        imageFigureCropped: figure ? figure.attrs.cropX != null && figure.attrs.cropW != null : false,
        spellContext,
      });
      return true;
    }

    // The document rules (block ids above all) run now, so the document reported as loaded is
    // already in order and the next write of the page, whatever makes it, carries the repair.
    // They run before the view exists: repaired afterwards, every block would be drawn twice.
    keepOnePluginSet(instance);
    instance.view.updateState(documentInOrder(instance));
    if (mountRef.current) whileDetached(mountRef.current, (element) => instance.mount(element));
    instance.view.dispatch(instance.state.tr);
    session.editor = instance;
    setEditor(instance);
    // The caret waits for the page's first paint: focusing lays the page out at once, and the
    // view's own work after it would have it laid out again before the text is shown.
    // A selection made before then (the host revealing a search match, a click) is kept.
    let focusTimer = 0;
    const opened = instance.state.selection;
    const focusFrame = window.requestAnimationFrame(() => {
      focusTimer = window.setTimeout(() => {
        if (instance.isDestroyed || !instance.state.selection.eq(opened)) return;
        try {
          // A note opens at its top: the caret is put there without scrolling to it.
          instance.commands.focus("start", { scrollIntoView: false });
        } catch (error) {
          console.warn("[editor] initial focus failed", error);
        }
      }, 0);
    });
    return () => {
      window.cancelAnimationFrame(focusFrame);
      window.clearTimeout(focusTimer);
      forgetSelectionAtBlur(session);
      session.editor = null;
      session.ready = false;
      instance.destroy();
      setEditor(null);
      latest.current.props.onDestroyed?.();
    };
    // One editor per component: the page's content is read only at creation.
  }, []);

  // Becoming editable is announced as a change, at mount too. A document without its
  // title is the stand-in for stored content the editor could not read: reporting it
  // would let the host save it over the page.
  useEffect(() => {
    if (!editor) return;
    editor.setEditable(!readOnly, false);
    if (!readOnly && leadingTitle(editor.state.doc)) {
      latest.current.props.onContentChange?.(reportDocument(editor.state.doc), { origin: "load", pageId: session.pageId });
    }
  }, [editor, readOnly]);

  useEffect(() => {
    if (editor && !editor.isDestroyed) editor.view.updateState(editor.view.state);
  }, [editor, etag]);

  // A press beside a line (the column's margins, the host's pane around it) puts the caret on
  // that line. The pane is the host's element holding the editor.
  useEffect(() => {
    const outer = outerRef.current;
    if (!editor || editor.isDestroyed || !outer) return;
    const pane = outer.parentElement ?? outer;
    return listenForPressesBesideText(editor.view, pane, [pane, outer, surfaceRef.current, mountRef.current]);
  }, [editor]);

  // The spell checker and the slash hint follow their settings; an empty change redraws them.
  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    const storage = editorStorage(editor);
    // Switched on, the page is checked at once rather than at the next edit.
    if (spellCheck && !storage.spellcheckPlugin.enabled) storage.spellcheckPlugin.recheckNeeded = true;
    storage.spellcheckPlugin.enabled = spellCheck;
    storage.slashHint.enabled = showSlashHint;
    editor.view.dom.setAttribute("spellcheck", spellCheck ? "true" : "false");
    editor.view.dispatch(editor.state.tr);
  }, [editor, spellCheck, showSlashHint]);

  const onOuterContextMenu = (event: ReactMouseEvent<HTMLDivElement>) => {
    const open = props.onOpenContextMenu;
    const target = event.target as Element | null;
    if (!open || !target || target.closest(OWN_CONTEXT_MENU)) return;
    event.preventDefault();
    const selection = editor && !editor.isDestroyed ? editor.state.selection : null;
    open(
      contextMenuRequest(event.nativeEvent, {
        hasSelection: selection ? !selection.empty : false,
        readOnly,
        inTable: false,
        insertionFallback: "document-end",
      }),
    );
  };

  const onOuterMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    // A press beside a line has already put the caret there (listenForPressesBesideText).
    if (event.nativeEvent.defaultPrevented) return;
    if (event.target !== event.currentTarget || !editor || editor.isDestroyed) return;
    editor.view.dom.blur();
  };

  const surfaceStyle: Record<string, string> = {};
  if (typeof fontSize === "number") surfaceStyle["--editor-font-size"] = `${fontSize}px`;
  const family = editorFontFamily(fontFamily);
  if (family) surfaceStyle["--editor-font-family"] = family;

  return (
    <div
      ref={outerRef}
      className={readOnly ? "page-editor page-editor--read-only" : "page-editor"}
      data-page={page.id}
      onContextMenu={onOuterContextMenu}
      onMouseDown={onOuterMouseDown}
    >
      <div
        ref={surfaceRef}
        className={`editor-surface editor-surface--${pageWidth}`}
        data-page-width={pageWidth}
        style={surfaceStyle as CSSProperties}
      >
        <div ref={mountRef} className="editor-surface__text" />
        {editor && !readOnly && showBubbleMenu && (
          <EditorBubbleMenu
            editor={editor}
            host={bubble}
            isContextMenuOpen={props.isEditorContextMenuOpen ?? false}
            isContextMenuOpenRef={props.isEditorContextMenuOpenRef}
          />
        )}
      </div>
    </div>
  );
}

/**
 * The library builds a fresh set of plugins each time it is asked for them (for the rules' first
 * pass, then again for the view). One set serves both, so the rules' plugins know the document
 * they settled and the view's first change does not walk the whole page again.
 */
function keepOnePluginSet(editor: Editor): void {
  const plugins = editor.extensionManager.plugins;
  Object.defineProperty(editor.extensionManager, "plugins", { value: plugins, configurable: true });
}

/**
 * Runs `work` with the element out of the document, then puts it back where it was. The view
 * measures the page while it is first built (to keep the scroll position), which on a long page
 * is a whole layout each time; out of the document nothing is laid out until the first frame.
 */
function whileDetached(element: HTMLElement, work: (element: HTMLElement) => void): void {
  const parent = element.parentNode;
  const next = element.nextSibling;
  parent?.removeChild(element);
  try {
    work(element);
  } finally {
    parent?.insertBefore(element, next);
  }
}

/** The figure around a position or starting at it. */
function figureAt(doc: ProseMirrorNode, pos: number): number | null {
  const after = doc.nodeAt(pos);
  if (after?.type.name === "imageFigure") return pos;
  const $pos = doc.resolve(pos);
  for (let depth = $pos.depth; depth > 0; depth -= 1) {
    if ($pos.node(depth).type.name === "imageFigure") return $pos.before(depth);
  }
  return null;
}

/** The figure whose element holds `target`, by its position; null outside every figure. */
function figureOfElement(view: EditorView, target: EventTarget | null): number | null {
  const element = target instanceof Element ? target.closest(".image-figure") : null;
  if (!element || !view.dom.contains(element)) return null;
  try {
    return figureAt(view.state.doc, view.posAtDOM(element, 0));
  } catch {
    return null;
  }
}

/** A user's change: sidebar renames and silent replacements are not reported. */
function isReportable(transaction: Transaction): boolean {
  return transaction.docChanged && !transaction.getMeta(FROM_SIDEBAR_RENAME);
}

function contextMenuRequest(
  event: MouseEvent,
  context: Pick<EditorContextMenuRequest, "hasSelection" | "readOnly" | "inTable" | "insertionFallback">,
): EditorContextMenuRequest {
  return {
    x: event.clientX,
    y: event.clientY,
    hasSelection: context.hasSelection,
    readOnly: context.readOnly,
    inTable: context.inTable,
    imageFigurePos: null,
    imageFigureCropped: false,
    insertionFallback: context.insertionFallback,
    spellContext: null,
  };
}
