import { afterEach, describe, expect, test } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { clampSidebarWidthToWindow, windowMinimumSize } from "./sidebarWidth";
import { useSidebarResize } from "./useSidebarResize";

describe("sidebar width in a window", () => {
  test.each([
    [420, 1000, 420],
    [500, 1000, 420],
    [420, 600, 349],
    [300, 400, 175],
    [400, 500, 249],
    [270, 1000, 270],
    [100, 1000, 175],
    [300.6, 1000, 301],
  ])("width %d in a %d px window gives %d", (width, windowWidth, expected) => {
    expect(clampSidebarWidthToWindow(width, windowWidth)).toBe(expected);
  });

  test("the window's minimum follows the sidebar", () => {
    expect(windowMinimumSize(true)).toEqual({ width: 426, height: 400 });
    expect(windowMinimumSize(false)).toEqual({ width: 250, height: 400 });
  });
});

describe("the width shown and the width kept", () => {
  const frame = document.createElement("div");
  const resizeWindowTo = (width: number) =>
    act(() => {
      Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
      window.dispatchEvent(new Event("resize"));
    });
  afterEach(() => {
    resizeWindowTo(1024);
    window.localStorage.clear();
  });

  test("a window narrowed for a moment (a zoom in and out) leaves the chosen width as it was, also at the next start", () => {
    window.localStorage.setItem("velmor.sidebarWidth", "272");
    resizeWindowTo(1024);
    const { result, unmount } = renderHook(() => useSidebarResize(true, { current: frame }));
    for (const round of [1, 2, 3]) {
      // Zoomed in, the window is 481 page pixels wide: the editor keeps its 250.
      resizeWindowTo(481);
      expect([result.current.sidebarWidth, frame.style.getPropertyValue("--sidebar-w")], `round ${round}`).toEqual([230, "230px"]);
      resizeWindowTo(1024);
      expect([result.current.sidebarWidth, frame.style.getPropertyValue("--sidebar-w")], `round ${round}`).toEqual([272, "272px"]);
    }
    resizeWindowTo(481);
    unmount();
    expect(window.localStorage.getItem("velmor.sidebarWidth")).toBe("272");
    resizeWindowTo(1024);
    expect(renderHook(() => useSidebarResize(true, { current: frame })).result.current.sidebarWidth).toBe(272);
  });

  test("the reset is a choice: it is kept", () => {
    window.localStorage.setItem("velmor.sidebarWidth", "300");
    resizeWindowTo(1024);
    const { result } = renderHook(() => useSidebarResize(true, { current: frame }));
    act(() => result.current.handleSidebarResizeReset());
    expect(window.localStorage.getItem("velmor.sidebarWidth")).toBe("270");
    resizeWindowTo(481);
    resizeWindowTo(1024);
    expect(result.current.sidebarWidth).toBe(270);
  });

  test("a drag moves the edge with each pointer move, not a frame later", () => {
    window.localStorage.setItem("velmor.sidebarWidth", "270");
    resizeWindowTo(1024);
    const { result } = renderHook(() => useSidebarResize(true, { current: frame }));
    const gutter = document.createElement("div");
    const press = { button: 0, clientX: 270, pointerId: 1, currentTarget: gutter, preventDefault() {} };
    act(() => result.current.handleSidebarResizeStart(press as never));
    for (const x of [284, 293, 285]) {
      window.dispatchEvent(new MouseEvent("pointermove", { buttons: 1, clientX: x }));
      // Read at once: no frame has been drawn since the move.
      expect(frame.style.getPropertyValue("--sidebar-w")).toBe(`${x}px`);
    }
    act(() => void window.dispatchEvent(new MouseEvent("pointerup", { clientX: 285 })));
    expect(window.localStorage.getItem("velmor.sidebarWidth")).toBe("285");
  });
});
