import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { innerSize, setMinSize, setSize } from "../../shell/window";
import { SIDEBAR_DEFAULT_WIDTH } from "../settings/constants";
import { readStoredSidebarWidth, storeSidebarWidth } from "../settings/localStores";
import { clampSidebarWidthToWindow, windowMinimumSize } from "./sidebarWidth";

const clampNow = (width: number) => clampSidebarWidthToWindow(width, window.innerWidth);

interface DragSession {
  pointerId: number;
  target: Element;
  startX: number;
  startWidth: number;
  pending: number | null;
  cleanup: () => void;
}

/** The sidebar's width: gutter drags, the double-click reset, its bounds and the window's minimum size. */
export function useSidebarResize(sidebarOpen: boolean, frameRef: RefObject<HTMLElement | null>) {
  const [sidebarWidth, setSidebarWidth] = useState(() => readStoredSidebarWidth());
  const [isSidebarResizing, setIsSidebarResizing] = useState(false);
  // The width shown (a drag moves it with every pointer move).
  const widthRef = useRef(sidebarWidth);
  // The width the user chose (a drag or the reset), which is what is stored. A narrow window (or
  // a zoom, which narrows it in page pixels) only narrows the width shown, so widening the
  // window again brings the chosen width back.
  const chosenRef = useRef(sidebarWidth);
  const session = useRef<DragSession | null>(null);

  const writeWidth = useCallback(
    (width: number) => {
      frameRef.current?.style.setProperty("--sidebar-w", `${width}px`);
    },
    [frameRef],
  );

  const showWidth = useCallback((width: number) => {
    widthRef.current = width;
    setSidebarWidth(width);
  }, []);

  const commitWidth = useCallback(
    (width: number) => {
      showWidth(width);
      if (width === chosenRef.current) return;
      chosenRef.current = width;
      storeSidebarWidth(width);
    },
    [showWidth],
  );

  useEffect(() => {
    writeWidth(sidebarWidth);
  }, [sidebarWidth, writeWidth]);

  const restoreBody = () => {
    document.body.style.cursor = "";
    document.body.style.userSelect = "";
  };

  const endResize = useCallback(() => {
    const s = session.current;
    if (!s) return false;
    session.current = null;
    s.cleanup();
    const width = clampNow(s.pending ?? widthRef.current);
    writeWidth(width);
    // A press without a move keeps the chosen width, even where the window shows it narrowed.
    if (s.pending !== null || width !== widthRef.current) commitWidth(width);
    setIsSidebarResizing(false);
    restoreBody();
    try {
      (s.target as HTMLElement).releasePointerCapture?.(s.pointerId);
    } catch {
      // the capture may already be gone
    }
    return true;
  }, [commitWidth, writeWidth]);

  const forceStopSidebarResize = useCallback(() => {
    if (endResize()) return;
    setIsSidebarResizing(false);
    restoreBody();
  }, [endResize]);

  const handleSidebarResizeStart = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      if (!sidebarOpen || event.button !== 0) return;
      event.preventDefault();
      endResize();
      const target = event.currentTarget;
      const onMove = (move: PointerEvent) => {
        const s = session.current;
        if (!s) return;
        if ((move.buttons & 1) === 0) {
          endResize();
          return;
        }
        // Written at once, not on the next frame: a style write costs nothing until the engine
        // draws (once a frame anyway), and a frame late under load is an edge behind the pointer.
        s.pending = clampNow(s.startWidth + (move.clientX - s.startX));
        writeWidth(s.pending);
        widthRef.current = s.pending;
      };
      const onEnd = () => endResize();
      const onVisibility = () => {
        if (document.visibilityState === "hidden") endResize();
      };
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onEnd);
      window.addEventListener("pointercancel", onEnd);
      window.addEventListener("blur", onEnd);
      target.addEventListener("lostpointercapture", onEnd);
      document.addEventListener("visibilitychange", onVisibility);
      const startWidth = widthRef.current;
      session.current = {
        pointerId: event.pointerId,
        target,
        startX: event.clientX,
        startWidth,
        pending: null,
        cleanup: () => {
          window.removeEventListener("pointermove", onMove);
          window.removeEventListener("pointerup", onEnd);
          window.removeEventListener("pointercancel", onEnd);
          window.removeEventListener("blur", onEnd);
          target.removeEventListener("lostpointercapture", onEnd);
          document.removeEventListener("visibilitychange", onVisibility);
        },
      };
      setIsSidebarResizing(true);
      document.body.style.cursor = "col-resize";
      document.body.style.userSelect = "none";
      try {
        target.setPointerCapture(event.pointerId);
      } catch {
        // capture is a nicety: the window listeners still follow the pointer
      }
    },
    [endResize, sidebarOpen, writeWidth],
  );

  const handleSidebarResizeReset = useCallback(() => {
    if (!sidebarOpen) return;
    const width = clampNow(SIDEBAR_DEFAULT_WIDTH);
    writeWidth(width);
    commitWidth(width);
  }, [commitWidth, sidebarOpen, writeWidth]);

  // Opening the sidebar (and the start) clamps again; so does every window resize while open.
  useEffect(() => {
    if (!sidebarOpen) {
      forceStopSidebarResize();
      return;
    }
    const reclamp = () => {
      if (session.current) return;
      const width = clampNow(chosenRef.current);
      if (width !== widthRef.current) {
        writeWidth(width);
        showWidth(width);
      }
    };
    reclamp();
    window.addEventListener("resize", reclamp);
    return () => window.removeEventListener("resize", reclamp);
  }, [forceStopSidebarResize, showWidth, sidebarOpen, writeWidth]);

  // The window's minimum size follows the sidebar; failures leave the width working in the page.
  useEffect(() => {
    if (!hasNativeBridge()) return;
    const minimum = windowMinimumSize(sidebarOpen);
    void (async () => {
      try {
        await setMinSize(minimum.width, minimum.height);
        const size = await innerSize();
        const scale = size.scaleFactor || 1;
        const width = size.width / scale;
        if (width < minimum.width) await setSize(minimum.width, size.height / scale);
      } catch {
        // ignored: the host may not offer these operations
      }
    })();
  }, [sidebarOpen]);

  useEffect(
    () => () => {
      const s = session.current;
      if (s) {
        s.cleanup();
        session.current = null;
        restoreBody();
      }
    },
    [],
  );

  return { sidebarWidth, isSidebarResizing, handleSidebarResizeStart, handleSidebarResizeReset, forceStopSidebarResize };
}
