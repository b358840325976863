import { act, cleanup, render, renderHook } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installTestBridge, shellCalls, type TestBridge } from "../../shell/testBridge";
import { ZOOM_SCALE_KEY } from "../settings/localStores";
import { AppContainer, appContainerClassName } from "./AppContainer";
import { droppedImagePaths } from "./imageDrop";
import { desktopEventRoutes, subscribeAll, useDesktopEvents, type DesktopEventsInput } from "./useDesktopEvents";
import { nativeBackgroundColor, useThemeSync } from "./useThemeSync";
import { steppedZoom, useWebviewZoom, zoomKeyAction, ZOOM_CHANGED_EVENT } from "./useWebviewZoom";

let bridge: TestBridge | undefined;
afterEach(() => {
  cleanup();
  bridge?.remove();
  bridge = undefined;
  localStorage.clear();
});

const flush = () => act(async () => {
  await new Promise((r) => setTimeout(r, 0));
});

describe("zoom", () => {
  it("steps by 0.1 to the bounds and no further", () => {
    const up = [1];
    for (let i = 0; i < 7; i++) up.push(steppedZoom(up.at(-1)!, 1));
    expect(up.slice(1).map((s) => Math.round(s * 10) / 10)).toEqual([1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.6]);
    expect(up[7]).toBe(up[6]);
    expect(steppedZoom(steppedZoom(1, -1), -1)).toBeCloseTo(0.8);
    expect(steppedZoom(0.8, -1)).toBe(0.8);
  });

  it("reads the keys with Command or Control and never with Option", () => {
    const cases: Array<[Partial<KeyboardEvent>, ReturnType<typeof zoomKeyAction>]> = [
      [{ key: "=", ctrlKey: true }, "in"],
      [{ key: "+", metaKey: true }, "in"],
      [{ key: "Add", ctrlKey: true }, "in"],
      [{ key: "-", ctrlKey: true }, "out"],
      [{ key: "_", metaKey: true }, "out"],
      [{ key: "Subtract", ctrlKey: true }, "out"],
      [{ key: "0", ctrlKey: true }, "reset"],
      [{ key: "=", ctrlKey: true, altKey: true }, null],
      [{ key: "=" }, null],
      [{ key: "1", ctrlKey: true }, null],
    ];
    for (const [event, action] of cases)
      expect(zoomKeyAction({ metaKey: false, ctrlKey: false, altKey: false, key: "", ...event })).toBe(action);
  });

  it("applies each change once: web view zoom, strip height, event and storage", async () => {
    bridge = installTestBridge();
    const container = document.createElement("div");
    const ref = { current: container };
    const scales: number[] = [];
    const onZoom = (e: Event) => scales.push((e as CustomEvent<{ scale: number }>).detail.scale);
    window.addEventListener(ZOOM_CHANGED_EVENT, onZoom);
    const { result } = renderHook(() => useWebviewZoom(ref));
    // All in one turn, as quick menu events come: each step still applies.
    act(() => {
      for (let i = 0; i < 7; i++) result.current.adjustZoomScale(1);
    });
    window.removeEventListener(ZOOM_CHANGED_EVENT, onZoom);
    expect(scales.map((s) => Math.round(s * 10) / 10)).toEqual([1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6]);
    expect(result.current.zoomScale).toBeCloseTo(1.6);
    expect(container.style.getPropertyValue("--mac-titlebar-height-effective")).toBe("20px");
    expect(Number(localStorage.getItem(ZOOM_SCALE_KEY))).toBeCloseTo(1.6);
    const zooms = shellCalls(bridge).filter(([op]) => op === "webview.set_zoom");
    expect(zooms).toHaveLength(7);
  });

  it("starts from the stored factor, clamped, and zooms on the keys", () => {
    localStorage.setItem(ZOOM_SCALE_KEY, "2.5");
    const { result } = renderHook(() => useWebviewZoom({ current: null }));
    expect(result.current.zoomScale).toBe(1.6);
    const press = (init: KeyboardEventInit) => {
      const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
      act(() => void window.dispatchEvent(event));
      return event.defaultPrevented;
    };
    expect(press({ key: "0", ctrlKey: true })).toBe(true);
    expect(result.current.zoomScale).toBe(1);
    expect(press({ key: "-", ctrlKey: true, altKey: true })).toBe(false);
    expect(result.current.zoomScale).toBe(1);
  });
});

describe("theme", () => {
  it("chooses the native background by theme, dialog and given title-bar colours", () => {
    expect(nativeBackgroundColor("light", false)).toBe("#f2f4f5");
    expect(nativeBackgroundColor("dark", false)).toBe("#1c1b19");
    expect(nativeBackgroundColor("light", true)).toBe("#ece9e5");
    expect(nativeBackgroundColor("dark", true)).toBe("#171614");
    expect(nativeBackgroundColor("dark", true, { light: "#ffffff", dark: "#1c1b1b" })).toBe("#1c1b1b");
  });

  it("sets the document's theme and the window's and web view's colours, window first", async () => {
    bridge = installTestBridge();
    const { rerender } = renderHook(({ theme }) => useThemeSync(theme, false), { initialProps: { theme: "dark" as const } });
    await flush();
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(document.documentElement.style.colorScheme).toBe("dark");
    expect(shellCalls(bridge)).toEqual([
      ["window.set_background_color", { color: "#1c1b19" }],
      ["webview.set_background_color", { color: "#1c1b19" }],
    ]);
    rerender({ theme: "light" as never });
    await flush();
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(shellCalls(bridge).at(-1)).toEqual(["webview.set_background_color", { color: "#f2f4f5" }]);
  });

  it("follows the system's preference for the theme \"system\"", () => {
    let dark = false;
    const listeners = new Set<() => void>();
    const spy = vi.spyOn(window, "matchMedia").mockImplementation(
      () =>
        ({
          get matches() {
            return dark;
          },
          addEventListener: (_: string, fn: () => void) => listeners.add(fn),
          removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
        }) as unknown as MediaQueryList,
    );
    const { unmount } = renderHook(() => useThemeSync("system"));
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    dark = true;
    listeners.forEach((fn) => fn());
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    unmount();
    expect(listeners.size).toBe(0);
    spy.mockRestore();
  });
});

function handlersRecording(calls: string[]): DesktopEventsInput {
  const record =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push(args.length ? `${name}:${String(args[0])}` : name);
  return {
    isMenuBlocked: false,
    isMenuCheckUpdatesBlocked: false,
    onFormatMenuCommand: record("format"),
    onInsertImage: record("insertImage"),
    onInsertDroppedImagePaths: (paths, point) => void calls.push(`drop:${paths.join(",")}@${point?.x},${point?.y}`),
    onMenuNewPage: record("newPage"),
    onMenuNewFolder: record("newFolder"),
    onMenuSave: record("save"),
    onMenuImportMarkdown: record("import"),
    onMenuExportPageMarkdown: record("exportPage"),
    onMenuExportPagePdf: record("exportPdf"),
    onMenuExportMarkdown: record("exportAll"),
    onMenuCheckUpdates: record("checkUpdates"),
    onMenuSettings: record("settings"),
    onMenuZoomIn: record("zoomIn"),
    onMenuZoomOut: record("zoomOut"),
    onMenuZoomReset: record("zoomReset"),
    onMenuUndo: record("undo"),
    onMenuRedo: record("redo"),
    onMenuSpellcheckToggle: record("spellcheck"),
    onMenuFontFamily: record("fontFamily"),
    onMenuFontSizeChange: record("fontSize"),
    onMenuFontSizeReset: record("fontSizeReset"),
    onMenuPageWidth: record("pageWidth"),
    onMenuTheme: record("theme"),
    onMenuBubbleMenuToggle: record("bubble"),
  };
}

describe("desktop events", () => {
  it("routes every menu event to its handler and drops the blocked ones", () => {
    const run = (blocked: { isMenuBlocked: boolean; isMenuCheckUpdatesBlocked: boolean }) => {
      const calls: string[] = [];
      const routes = desktopEventRoutes({ ...handlersRecording(calls), ...blocked });
      const payloads: Record<string, unknown> = {
        "menu-font-family": "lora",
        "menu-font-size-change": 1,
        "menu-page-width": "wide",
        "menu-theme": "dark",
      };
      for (const [event, handle] of routes) if (event.startsWith("menu-")) handle(payloads[event]);
      return calls;
    };
    const open = run({ isMenuBlocked: false, isMenuCheckUpdatesBlocked: false });
    expect(open).toContain("format:format.bullet-list");
    expect(open.filter((c) => c.startsWith("format:"))).toHaveLength(14);
    expect(open).toEqual(expect.arrayContaining(["newPage", "newFolder", "settings", "checkUpdates", "fontFamily:lora", "fontSize:1", "theme:dark"]));
    expect(open).toHaveLength(14 + 21);

    const settingsOpen = run({ isMenuBlocked: true, isMenuCheckUpdatesBlocked: false });
    expect(settingsOpen).toEqual([
      "checkUpdates",
      "zoomIn",
      "zoomOut",
      "zoomReset",
      "spellcheck",
      "fontFamily:lora",
      "fontSize:1",
      "fontSizeReset",
      "pageWidth:wide",
      "theme:dark",
      "bubble",
    ]);
    expect(run({ isMenuBlocked: true, isMenuCheckUpdatesBlocked: true })).not.toContain("checkUpdates");
  });

  it("relays previews and clipboard imports as window events", () => {
    const seen: Array<[string, unknown]> = [];
    const names = ["velmor:preview-ready", "velmor:preview-failed", "velmor:clipboard-import-complete", "velmor:clipboard-import-failed"];
    const listener = (e: Event) => seen.push([e.type, (e as CustomEvent).detail]);
    names.forEach((n) => window.addEventListener(n, listener));
    const routes = new Map(desktopEventRoutes(handlersRecording([])));
    routes.get("velmor:preview-generated")!("asset-1");
    routes.get("velmor:preview-failed")!("asset-2");
    routes.get("velmor:clipboard-import-complete")!({ assetId: "a" });
    routes.get("velmor:clipboard-import-failed")!(null);
    names.forEach((n) => window.removeEventListener(n, listener));
    expect(seen).toEqual([
      ["velmor:preview-ready", "asset-1"],
      ["velmor:preview-failed", "asset-2"],
      ["velmor:clipboard-import-complete", { assetId: "a" }],
      ["velmor:clipboard-import-failed", null],
    ]);
  });

  it("releases subscriptions at teardown, late ones on arrival, and skips failed ones", async () => {
    const released: string[] = [];
    let lateResolve!: (fn: () => void) => void;
    const teardown = subscribeAll([
      async () => () => void released.push("early"),
      () => new Promise((resolve) => (lateResolve = resolve)),
      async () => {
        throw "refused";
      },
    ]);
    await Promise.resolve();
    teardown();
    expect(released).toEqual(["early"]);
    lateResolve(() => void released.push("late"));
    await Promise.resolve();
    expect(released).toEqual(["early", "late"]);
  });

  it("keeps only dropped images, by extension in any case, in drop order", () => {
    expect(droppedImagePaths(["/a/b.JPG", "/a/notes.txt", "/a/c.heic", "/a/noext", "/a.png/x", "/a/d.webp"])).toEqual([
      "/a/b.JPG",
      "/a/c.heic",
      "/a/d.webp",
    ]);
  });

  it("hands a drop's images to the page and renews subscriptions when a flag changes", async () => {
    bridge = installTestBridge();
    const calls: string[] = [];
    const input = handlersRecording(calls);
    const { rerender, unmount } = renderHook((props: DesktopEventsInput) => useDesktopEvents(props), { initialProps: input });
    await flush();
    bridge.deliver("velmor:drag-drop", { type: "enter", paths: ["/x.png"] });
    bridge.deliver("velmor:drag-drop", { type: "drop", paths: ["/x.png", "/y.txt", "/z.GIF"], position: { x: 120.5, y: 340 } });
    bridge.deliver("menu-new-page");
    rerender({ ...input, isMenuBlocked: true });
    await flush();
    bridge.deliver("menu-new-page");
    bridge.deliver("menu-zoom-in");
    unmount();
    bridge.deliver("menu-zoom-in");
    // The drop's point goes with its images: they land where they were dropped.
    expect(calls).toEqual(["drop:/x.png,/z.GIF@120.5,340", "newPage", "zoomIn"]);
  });
});

describe("AppContainer", () => {
  it("carries the state classes and hides a hidden sidebar from assistive technology", () => {
    expect(
      appContainerClassName({
        isSidebarCollapsed: true,
        isWindowActive: false,
        isAnyModalOpen: true,
        isSettingsOpen: true,
        isSidebarResizing: true,
        isSidebarTransitionSuppressed: true,
      }),
    ).toBe("app-container sidebar-collapsed window-inactive modal-open settings-modal-open sidebar-resizing sidebar-transition-suppressed");
    const { container } = render(
      <AppContainer
        appContainerRef={createRef()}
        isSidebarCollapsed={true}
        isWindowActive={true}
        isAnyModalOpen={false}
        isSettingsOpen={false}
        isSidebarResizing={false}
        isSidebarTransitionSuppressed={false}
        isMac={false}
        isSidebarVisible={false}
        sidebarContent={<span>list</span>}
        sidebarGutter={<div className="pane-gutter" />}
        mainPanel={<main />}
      />,
    );
    expect(container.querySelector(".app-container")?.className).toBe("app-container sidebar-collapsed");
    expect(container.querySelector(".mac-topbar")).toBeNull();
    expect(container.querySelector("aside.sidebar")?.getAttribute("aria-hidden")).toBe("true");
    expect([...container.querySelector(".app-body")!.children].map((c) => c.tagName)).toEqual(["ASIDE", "DIV", "MAIN"]);
  });
});

beforeEach(() => {
  document.documentElement.removeAttribute("data-theme");
});
