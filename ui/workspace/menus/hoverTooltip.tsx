import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type FocusEvent, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import { useFloating } from "@floating-ui/react";
import { exactPlacement } from "./floating";
import { placeTooltip, tooltipStartScale, type AnchorRect, type TooltipPlacement, type TooltipSide } from "./placement";

export const TOOLTIP_SHOW_DELAY_MS = 380;
export const TOOLTIP_FOCUS_DELAY_MS = 100;
export const TOOLTIP_HIDE_DELAY_MS = 80;
const DEFAULT_START_SCALE = 0.965;

export interface HoverTooltipTriggerProps {
  onMouseEnter: (event: MouseEvent<HTMLElement>) => void;
  onMouseLeave: () => void;
  onFocus: (event: FocusEvent<HTMLElement>) => void;
  onBlur: () => void;
}

export interface HoverTooltipState {
  text: string;
  placement: TooltipPlacement;
  anchorRect: AnchorRect;
}

export type GetHoverTooltipTriggerProps = (
  text: string,
  options?: { placement?: TooltipPlacement; delayMs?: number },
) => HoverTooltipTriggerProps;

function rectOf(element: Element): AnchorRect {
  const r = element.getBoundingClientRect();
  return { top: r.top, left: r.left, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
}

/**
 * One hover tooltip for the whole window. `resetKey` changes whenever a menu or dialog opens
 * or closes, and hides a shown tooltip then.
 */
export function useHoverTooltip(resetKey: string) {
  const [hoverTooltip, setHoverTooltip] = useState<HoverTooltipState | null>(null);
  const showTimer = useRef<number | undefined>(undefined);
  const hideTimer = useRef<number | undefined>(undefined);
  const pending = useRef<Element | null>(null);
  const active = useRef<Element | null>(null);
  /** Shown for the pointer (rather than for the keyboard's focus). */
  const byPointer = useRef(false);

  const cancelTimers = () => {
    window.clearTimeout(showTimer.current);
    window.clearTimeout(hideTimer.current);
    showTimer.current = hideTimer.current = undefined;
  };

  const hideHoverTooltip = useCallback(() => {
    cancelTimers();
    pending.current = active.current = null;
    setWatching(null);
    setHoverTooltip(null);
  }, []);

  const show = useCallback(
    (element: Element, text: string, placement: TooltipPlacement, delayMs: number, pointer: boolean) => {
      const trimmed = text.trim();
      if (!trimmed) {
        hideHoverTooltip();
        return;
      }
      cancelTimers();
      pending.current = element;
      byPointer.current = pointer;
      setWatching(element);
      const anchorRect = rectOf(element);
      showTimer.current = window.setTimeout(() => {
        if (pending.current !== element || !element.isConnected) return;
        active.current = element;
        setHoverTooltip({ text, placement, anchorRect });
      }, delayMs);
    },
    [hideHoverTooltip],
  );

  const scheduleHide = useCallback(() => {
    window.clearTimeout(showTimer.current);
    window.clearTimeout(hideTimer.current);
    hideTimer.current = window.setTimeout(hideHoverTooltip, TOOLTIP_HIDE_DELAY_MS);
  }, [hideHoverTooltip]);

  const getHoverTooltipTriggerProps = useCallback<GetHoverTooltipTriggerProps>(
    (text, options) => {
      const placement = options?.placement ?? "right";
      const delayMs = options?.delayMs ?? TOOLTIP_SHOW_DELAY_MS;
      return {
        onMouseEnter: (event) => show(event.currentTarget, text, placement, delayMs, true),
        onMouseLeave: scheduleHide,
        onFocus: (event) => show(event.currentTarget, text, placement, TOOLTIP_FOCUS_DELAY_MS, false),
        onBlur: scheduleHide,
      };
    },
    [show, scheduleHide],
  );

  useEffect(() => {
    hideHoverTooltip();
  }, [resetKey, hideHoverTooltip]);

  // A tooltip goes with its anchor: when the anchor leaves the page (its row was replaced, the
  // search result was opened) or the pointer is no longer on it, whether or not the anchor saw
  // its mouse leave (a fast pointer, or an anchor removed from under it, never reports one).
  const [watching, setWatching] = useState<Element | null>(null);
  useEffect(() => {
    const anchor = watching;
    if (!anchor) return;
    const gone = () => !anchor.isConnected;
    const check = () => {
      if (gone()) hideHoverTooltip();
    };
    const onMove = (event: globalThis.MouseEvent) => {
      if (gone()) hideHoverTooltip();
      else if (byPointer.current && !(event.target instanceof Node && anchor.contains(event.target)) && hideTimer.current === undefined) scheduleHide();
    };
    const onLeaveWindow = () => {
      if (byPointer.current) hideHoverTooltip();
    };
    const observer = typeof MutationObserver === "undefined" ? null : new MutationObserver(check);
    observer?.observe(document.body, { childList: true, subtree: true });
    document.addEventListener("mousemove", onMove, true);
    document.documentElement.addEventListener("mouseleave", onLeaveWindow);
    window.addEventListener("blur", hideHoverTooltip);
    return () => {
      observer?.disconnect();
      document.removeEventListener("mousemove", onMove, true);
      document.documentElement.removeEventListener("mouseleave", onLeaveWindow);
      window.removeEventListener("blur", hideHoverTooltip);
    };
  }, [watching, hideHoverTooltip, scheduleHide]);

  useEffect(() => {
    if (!hoverTooltip) return;
    window.addEventListener("resize", hideHoverTooltip);
    window.addEventListener("scroll", hideHoverTooltip, true);
    return () => {
      window.removeEventListener("resize", hideHoverTooltip);
      window.removeEventListener("scroll", hideHoverTooltip, true);
    };
  }, [hoverTooltip, hideHoverTooltip]);

  useEffect(() => cancelTimers, []);

  return { hoverTooltip, getHoverTooltipTriggerProps, hideHoverTooltip };
}

/** The tooltip surface: measured off-screen first, then placed and faded in from its start scale. */
export function HoverTooltip({ tooltip }: { tooltip: HoverTooltipState | null }) {
  if (!tooltip || typeof document === "undefined") return null;
  return createPortal(<TooltipSurface key={`${tooltip.text}|${tooltip.anchorRect.top}|${tooltip.anchorRect.left}`} tooltip={tooltip} />, document.body);
}

function TooltipSurface({ tooltip }: { tooltip: HoverTooltipState }) {
  const [visible, setVisible] = useState(false);
  const middleware = useMemo(
    () => [exactPlacement((size, view) => placeTooltip(tooltip.anchorRect, tooltip.placement, size, view))],
    [tooltip],
  );
  const { refs, x, y, isPositioned, middlewareData, elements } = useFloating({ strategy: "fixed", middleware });
  useLayoutEffect(() => {
    const a = tooltip.anchorRect;
    refs.setPositionReference({
      getBoundingClientRect: () => ({ ...a, x: a.left, y: a.top }) as DOMRect,
    });
  }, [refs, tooltip.anchorRect]);
  useEffect(() => {
    if (!isPositioned) return;
    const frame = requestAnimationFrame(() => setVisible(true));
    return () => cancelAnimationFrame(frame);
  }, [isPositioned]);
  const floating = elements.floating;
  const startScale = floating
    ? tooltipStartScale({ width: floating.offsetWidth, height: floating.offsetHeight })
    : DEFAULT_START_SCALE;
  const side: TooltipSide = (middlewareData.exactPlacement?.side as TooltipSide | undefined) ?? "right";
  return (
    <div
      ref={refs.setFloating}
      className={`app-tooltip hover-tooltip hover-tooltip--${isPositioned ? side : "right"}${visible ? " is-visible" : ""}`}
      role="tooltip"
      aria-hidden={!visible}
      style={
        {
          left: isPositioned ? x : -9999,
          top: isPositioned ? y : -9999,
          "--hover-tooltip-start-scale": String(startScale),
        } as CSSProperties
      }
    >
      {tooltip.text.split("\n").map((line, index) => (
        <div key={index}>{line}</div>
      ))}
    </div>
  );
}
