// An open menu owns the keyboard: arrows move between its items, Enter or Space chooses one,
// Escape (the window's Escape rule) closes it, and no key reaches the editor behind it.
import { useEffect, useLayoutEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from "react";

const ITEM_SELECTOR = "[role='menuitem']:not(:disabled)";
const MENU_SELECTOR = ".context-menu";

/** Where the focus goes once a menu is on screen: the menu itself, its first item, or nowhere. */
export type MenuFocus = "menu" | "first-item" | "none";

export interface MenuKeyHandlers {
  /** ArrowRight on an item that opens a submenu. */
  onOpenSubmenu?: (item: HTMLElement) => void;
  /** ArrowLeft inside a submenu. */
  onCloseSubmenu?: () => void;
}

function enabledItems(menu: HTMLElement): HTMLElement[] {
  return [...menu.querySelectorAll<HTMLElement>(ITEM_SELECTOR)];
}

function focusItem(menu: HTMLElement, pick: (items: HTMLElement[], current: number) => number): void {
  const items = enabledItems(menu);
  if (items.length === 0) return;
  const current = items.indexOf(document.activeElement as HTMLElement);
  const next = items[(pick(items, current) + items.length) % items.length];
  next.focus({ preventScroll: true });
  next.scrollIntoView?.({ block: "nearest" });
}

/** The menu's own key handling, for its `onKeyDown`. */
export function handleMenuKey(event: ReactKeyboardEvent<HTMLElement>, handlers: MenuKeyHandlers = {}): void {
  const menu = event.currentTarget;
  if (event.metaKey || event.ctrlKey || event.altKey) return;
  const focused = document.activeElement instanceof HTMLElement && menu.contains(document.activeElement) ? document.activeElement : null;
  const item = focused?.matches(ITEM_SELECTOR) ? focused : null;
  switch (event.key) {
    case "ArrowDown":
      focusItem(menu, (_items, current) => (current < 0 ? 0 : current + 1));
      break;
    case "ArrowUp":
      focusItem(menu, (items, current) => (current < 0 ? items.length - 1 : current - 1));
      break;
    case "Home":
      focusItem(menu, () => 0);
      break;
    case "End":
      focusItem(menu, (items) => items.length - 1);
      break;
    case "Enter":
    case " ":
      // Chosen here, not by the button's own key behaviour, so a key chooses exactly once.
      item?.click();
      break;
    case "ArrowRight":
      if (item && handlers.onOpenSubmenu && item.getAttribute("aria-haspopup") === "menu") handlers.onOpenSubmenu(item);
      break;
    case "ArrowLeft":
      handlers.onCloseSubmenu?.();
      break;
    case "Escape":
      // The window's Escape rule closes every menu.
      return;
    default:
      // Typing into a menu does nothing; Tab keeps the focus in it.
      if (event.key.length !== 1 && event.key !== "Tab" && event.key !== "Backspace" && event.key !== "Delete") return;
      break;
  }
  event.preventDefault();
  event.stopPropagation();
}

/**
 * Takes the focus into a menu once it can hold it (a menu is hidden until it is placed), and
 * gives it back to what had it when the menu goes, unless something else took it meanwhile. While
 * the menu is open, keys aimed anywhere outside the menus (the editor kept the focus a moment
 * longer) are turned to the menu instead.
 */
export function useMenuFocus(menuRef: RefObject<HTMLElement | null>, ready: boolean, focus: MenuFocus, ownsKeyboard: boolean): void {
  const previous = useRef<Element | null>(null);
  const taken = useRef(false);

  useLayoutEffect(() => {
    if (!ownsKeyboard) return;
    previous.current = document.activeElement;
    return () => {
      const before = previous.current as HTMLElement | null;
      const now = document.activeElement;
      const focusLeftWithMenu = now === null || now === document.body || (menuRef.current?.contains(now) ?? false);
      if (before && before !== document.body && before.isConnected && focusLeftWithMenu) before.focus?.({ preventScroll: true });
    };
  }, [ownsKeyboard, menuRef]);

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!ready || taken.current || focus === "none" || !menu) return;
    taken.current = true;
    const first = focus === "first-item" ? enabledItems(menu)[0] : undefined;
    (first ?? menu).focus({ preventScroll: true });
  }, [ready, focus, menuRef]);

  useEffect(() => {
    if (!ownsKeyboard) return;
    const onKey = (event: KeyboardEvent) => {
      const menu = menuRef.current;
      const target = event.target instanceof Element ? event.target : null;
      if (!menu || target?.closest(MENU_SELECTOR) || event.key === "Escape") return;
      // A shortcut still reaches the window and the menu bar, but not the element behind.
      event.stopPropagation();
      if (event.metaKey || event.ctrlKey || event.altKey) return;
      // The key is replayed on the menu, which takes the focus from here on.
      if (menu.style.visibility !== "hidden") menu.focus({ preventScroll: true });
      menu.dispatchEvent(new KeyboardEvent("keydown", { key: event.key, bubbles: true, cancelable: true }));
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [ownsKeyboard, menuRef]);
}
