import { Check, ChevronRight } from "lucide-react";
import { useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent } from "react";
import type { EditorContextMenuRequest, PageWidth } from "../component/types";
import {
  PAGE_WIDTH_CHOICES,
  placeContextMenu,
  placeSubmenu,
  type ContextMenuAction,
  type ContextMenuEntry,
} from "./contextMenuItems";
import "./contextMenu.css";

const SUBMENU_CLOSE_DELAY_MS = 120;

export interface EditorContextMenuProps {
  request: EditorContextMenuRequest;
  entries: ContextMenuEntry[];
  pageWidth: PageWidth;
  onAction: (action: ContextMenuAction) => void;
  onSetPageWidth: (width: PageWidth) => void;
  onClose: () => void;
}

const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });

/** Lays an element out hidden, then places it once it has a size. */
function usePlacement(place: (size: { width: number; height: number }) => { left: number; top: number }, deps: unknown[]) {
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    let frame = 0;
    const measure = () => {
      const element = ref.current;
      if (!element) return;
      const { width, height } = element.getBoundingClientRect();
      if (width === 0 && height === 0) {
        frame = requestAnimationFrame(measure);
        return;
      }
      const next = place({ width, height });
      setPosition((previous) =>
        previous && Math.abs(previous.left - next.left) < 0.5 && Math.abs(previous.top - next.top) < 0.5 ? previous : next,
      );
    };
    measure();
    return () => cancelAnimationFrame(frame);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return { ref, position };
}

/** The page editor's own right-click menu. */
export function EditorContextMenu({ request, entries, pageWidth, onAction, onSetPageWidth, onClose }: EditorContextMenuProps) {
  const [anchor, setAnchor] = useState<DOMRect | null>(null);
  const closeTimer = useRef(0);
  const menu = usePlacement((size) => placeContextMenu(request.x, request.y, size, viewport()), [request]);

  const openSubmenu = (event: ReactMouseEvent<HTMLElement>) => {
    window.clearTimeout(closeTimer.current);
    setAnchor(event.currentTarget.getBoundingClientRect());
  };
  const closeSubmenuSoon = () => {
    window.clearTimeout(closeTimer.current);
    closeTimer.current = window.setTimeout(() => setAnchor(null), SUBMENU_CLOSE_DELAY_MS);
  };
  const keepSubmenu = () => window.clearTimeout(closeTimer.current);

  useLayoutEffect(() => () => window.clearTimeout(closeTimer.current), []);

  const menuStyle: CSSProperties = menu.position
    ? { left: menu.position.left, top: menu.position.top }
    : { left: request.x, top: request.y, visibility: "hidden" };

  return (
    <>
      <div className="context-menu-overlay" onMouseDown={onClose} onContextMenu={(event) => event.preventDefault()} />
      <div
        ref={menu.ref}
        className="context-menu context-menu--grouped"
        role="menu"
        style={menuStyle}
        onMouseDown={(event) => {
          event.preventDefault();
          event.stopPropagation();
        }}
        onContextMenu={(event) => event.preventDefault()}
      >
        {entries.map((entry, index) =>
          entry.type === "divider" ? (
            <div key={`divider-${index}`} className="context-menu-divider" role="separator" />
          ) : (
            <button
              key={`${entry.label}-${index}`}
              type="button"
              role="menuitem"
              className={[
                "context-menu-item",
                entry.danger ? "context-menu-item--danger" : "",
                entry.suggestion ? "context-menu-item--suggestion" : "",
              ]
                .filter(Boolean)
                .join(" ")}
              disabled={!entry.enabled}
              aria-haspopup={entry.submenu ? "menu" : undefined}
              onMouseEnter={entry.submenu ? openSubmenu : undefined}
              onMouseLeave={entry.submenu ? closeSubmenuSoon : undefined}
              onClick={(event) => {
                if (!entry.enabled || !entry.action) return;
                if (entry.submenu) {
                  openSubmenu(event);
                  return;
                }
                onAction(entry.action);
              }}
            >
              <span className="context-menu-item-label">{entry.label}</span>
              {entry.hint && <span className="context-menu-item-hint">{entry.hint}</span>}
              {entry.submenu && <ChevronRight className="context-menu-item-caret" size={14} strokeWidth={1.9} aria-hidden />}
            </button>
          ),
        )}
      </div>
      {anchor && (
        <PageWidthSubmenu
          anchor={anchor}
          current={pageWidth}
          onChoose={onSetPageWidth}
          onEnter={keepSubmenu}
          onLeave={closeSubmenuSoon}
        />
      )}
    </>
  );
}

function PageWidthSubmenu(props: {
  anchor: DOMRect;
  current: PageWidth;
  onChoose: (width: PageWidth) => void;
  onEnter: () => void;
  onLeave: () => void;
}) {
  const { anchor, current, onChoose, onEnter, onLeave } = props;
  const submenu = usePlacement((size) => placeSubmenu(anchor, size, viewport()), [anchor]);
  const style: CSSProperties = submenu.position
    ? { left: submenu.position.left, top: submenu.position.top }
    : { left: anchor.right + 4, top: anchor.top - 4, visibility: "hidden" };
  return (
    <div
      ref={submenu.ref}
      className="context-menu context-menu--submenu"
      role="menu"
      style={style}
      onMouseEnter={onEnter}
      onMouseLeave={onLeave}
      onMouseDown={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      {PAGE_WIDTH_CHOICES.map(({ width, label }) => (
        <button
          key={width}
          type="button"
          role="menuitemradio"
          aria-checked={width === current}
          className={width === current ? "context-menu-item context-menu-item--active" : "context-menu-item"}
          onClick={() => onChoose(width)}
        >
          <span className="context-menu-item-check">{width === current && <Check size={13} strokeWidth={2} aria-hidden />}</span>
          <span className="context-menu-item-label">{label}</span>
        </button>
      ))}
    </div>
  );
}
