import { useEffect, useRef, useState } from "react";

export interface WindowFocusContext {
  isSidebarOpen: boolean;
  closeTransientMenus: () => void;
  clearDragInteractionState: () => void;
  forceStopSidebarResize: () => void;
}

/** Whether the window has focus; leaving it closes menus and ends drags and resizes. */
export function useWindowFocus(context: WindowFocusContext): { isWindowActive: boolean } {
  const [isWindowActive, setActive] = useState(true);
  const latest = useRef(context);
  latest.current = context;

  useEffect(() => {
    const settle = () => {
      const c = latest.current;
      c.closeTransientMenus();
      c.clearDragInteractionState();
      c.forceStopSidebarResize();
    };
    const onFocus = () => setActive(true);
    const onBlur = () => {
      setActive(false);
      settle();
    };
    const onVisibility = () => {
      if (document.visibilityState === "hidden") settle();
    };
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", onBlur);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, []);

  // A closed sidebar keeps no focus.
  useEffect(() => {
    if (context.isSidebarOpen) return;
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused.closest(".sidebar")) focused.blur();
  }, [context.isSidebarOpen]);

  return { isWindowActive };
}
