import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { useEditorState } from "@tiptap/react";
import { Bold, Highlighter, Italic, RemoveFormatting, Underline } from "lucide-react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { hideBubble, showBubbleIfAllowed, type BubbleMenuHost } from "./bubbleMenuPlugin";
import { bubbleAllowed, isPlainPress } from "./bubbleVisibility";
import "./bubble.css";

export interface EditorBubbleMenuProps {
  editor: Editor;
  /** The element and rules of the bubble's plugin, which the editor holds from its creation. */
  host: BubbleMenuHost;
  isContextMenuOpen?: boolean;
  isContextMenuOpenRef?: MutableRefObject<boolean>;
}

const ICON = { size: 15, strokeWidth: 1.9 } as const;

/** Dispatches the selection again (collapsed, then restored) so the bubble shows at once. */
function refreshSelection(editor: Editor): void {
  if (editor.isDestroyed) return;
  const { state } = editor;
  const { selection } = state;
  if (!(selection instanceof TextSelection) || selection.empty) return;
  const collapsed = state.tr.setSelection(TextSelection.create(state.doc, selection.from)).setMeta("addToHistory", false);
  editor.view.dispatch(collapsed);
  const restored = editor.state.tr
    .setSelection(TextSelection.create(editor.state.doc, selection.anchor, selection.head))
    .setMeta("addToHistory", false);
  editor.view.dispatch(restored);
}

/** The dark toolbar over a text selection: bold, italic, underline, highlight and clear. */
export function EditorBubbleMenu({ editor, host, isContextMenuOpen = false, isContextMenuOpenRef }: EditorBubbleMenuProps) {
  const pressing = useRef(false);
  const menuAsked = useRef(false);
  const menuOpen = useRef(isContextMenuOpen);
  menuOpen.current = isContextMenuOpen;
  const [, setRevision] = useState(0);
  const active = useEditorState({
    editor,
    selector: ({ editor: current }) => ({
      bold: current.isActive("bold"),
      italic: current.isActive("italic"),
      underline: current.isActive("underline"),
      highlight: current.isActive("highlight"),
    }),
  });

  useEffect(() => {
    const dom = editor.view.dom;
    let pressSelection: { anchor: number; head: number } | null = null;
    const onPress = (event: MouseEvent) => {
      if (!isPlainPress(event, navigator.platform)) return;
      pressing.current = true;
      menuAsked.current = false;
      const { anchor, head } = editor.state.selection;
      pressSelection = { anchor, head };
    };
    const onRelease = () => {
      if (!pressing.current) return;
      pressing.current = false;
      const { anchor, head } = editor.state.selection;
      const moved = !pressSelection || pressSelection.anchor !== anchor || pressSelection.head !== head;
      if (moved && !menuAsked.current) refreshSelection(editor);
      else setRevision((n) => n + 1);
    };
    const onMenu = () => {
      menuAsked.current = true;
    };
    dom.addEventListener("mousedown", onPress);
    dom.addEventListener("contextmenu", onMenu);
    window.addEventListener("mouseup", onRelease);
    return () => {
      dom.removeEventListener("mousedown", onPress);
      dom.removeEventListener("contextmenu", onMenu);
      window.removeEventListener("mouseup", onRelease);
    };
  }, [editor]);

  // Opening or closing the context menu shows or hides the bubble at once.
  const firstMenuState = useRef(true);
  useEffect(() => {
    if (firstMenuState.current) {
      firstMenuState.current = false;
      return;
    }
    refreshSelection(editor);
  }, [editor, isContextMenuOpen]);

  // The reference box is measured once per selection; a new selection replays the entrance.
  const reference = useMemo(() => {
    let key = "";
    let rect: DOMRect | null = null;
    return () => {
      const { from, to } = editor.state.selection;
      const next = `${from}:${to}`;
      if (next !== key || !rect) {
        const changed = key !== "" && next !== key;
        key = next;
        try {
          const range = document.createRange();
          const start = editor.view.domAtPos(from);
          const end = editor.view.domAtPos(to);
          range.setStart(start.node, start.offset);
          range.setEnd(end.node, end.offset);
          rect = range.getBoundingClientRect();
        } catch {
          rect = null;
        }
        if (changed) restartEntrance(host.element);
      }
      const box = rect ?? new DOMRect();
      return { getBoundingClientRect: () => box, getClientRects: () => [box] };
    };
  }, [editor, host]);

  const menuOpenRef = useRef(isContextMenuOpenRef);
  menuOpenRef.current = isContextMenuOpenRef;

  useLayoutEffect(() => {
    host.element.className = "editor-bubble-menu";
  }, [host]);

  // The bubble's rules hold while the menu is shown; the plugin asks them at every update.
  useEffect(() => {
    host.reference = reference;
    host.shouldShow = ({ editor: current, state }) => {
      const open = menuOpen.current || Boolean(menuOpenRef.current?.current);
      if (!bubbleAllowed(state, current.isEditable, open)) return false;
      return !pressing.current;
    };
    showBubbleIfAllowed(host);
    return () => {
      host.shouldShow = null;
      host.reference = null;
      hideBubble(host);
    };
  }, [host, reference]);

  const button = (label: string, active: boolean, onPress: () => void, icon: ReactNode) => (
    <button
      type="button"
      aria-label={label}
      title={label}
      className={active ? "editor-bubble-menu-btn editor-bubble-menu-btn--active" : "editor-bubble-menu-btn"}
      onMouseDown={(event) => {
        event.preventDefault();
        onPress();
      }}
    >
      {icon}
    </button>
  );

  return createPortal(
    <>
      {button("Bold", active.bold, () => editor.chain().focus().toggleBold().run(), <Bold {...ICON} />)}
      {button("Italic", active.italic, () => editor.chain().focus().toggleItalic().run(), <Italic {...ICON} />)}
      {button("Underline", active.underline, () => editor.chain().focus().toggleUnderline().run(), <Underline {...ICON} />)}
      {button(
        "Highlight",
        active.highlight,
        () => editor.chain().focus(null, { scrollIntoView: false }).toggleHighlight().run(),
        <Highlighter {...ICON} />,
      )}
      <span className="editor-bubble-menu-divider" aria-hidden />
      {button("Clear formatting", false, () => editor.chain().focus().unsetAllMarks().run(), <RemoveFormatting {...ICON} />)}
    </>,
    host.element,
  );
}

function restartEntrance(element: HTMLElement | null): void {
  if (!element) return;
  requestAnimationFrame(() => {
    element.classList.remove("editor-bubble-menu--enter");
    void element.offsetWidth;
    element.classList.add("editor-bubble-menu--enter");
  });
}
