import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installTestBridge, type TestBridge } from "../../shell/testBridge";
import { DEFAULT_SETTINGS, type AppSettings } from "../settings/appSettings";
import { LAST_OPENED_PAGE_KEY } from "../settings/localStores";
import { withFontFamily, withFontSizeChange, withPageWidth, withTheme, toggleSpellcheck, resetFontSize } from "./menuSettings";
import { runAfterFrames } from "./runAfterFrames";
import { escapeStep, useEscapeKey, type EscapeContext } from "./useEscapeKey";
import { useGlobalNewNote, type GlobalNewNoteContext } from "./useGlobalNewNote";
import { shortcutFor } from "./useKeyboardShortcuts";
import { menuCommandHandlers, type MenuCommandContext } from "./useMenuCommandHandlers";
import { useReopenLastNote, type ReopenLastNoteContext } from "./useReopenLastNote";
import { useWindowFocus } from "./useWindowFocus";

let bridge: TestBridge | undefined;
afterEach(() => {
  cleanup();
  bridge?.remove();
  bridge = undefined;
  localStorage.clear();
  vi.useRealTimers();
});

describe("menu settings", () => {
  const apply = (s: AppSettings, ...updates: Array<((s: AppSettings) => AppSettings) | null>) =>
    updates.reduce((acc, u) => (u ? u(acc) : acc), s);

  it("composes quick successive changes and clamps the font size to 13..24", () => {
    const at23 = { ...DEFAULT_SETTINGS, fontSize: 23 };
    expect(apply(at23, withFontSizeChange(1), withFontSizeChange(1)).fontSize).toBe(24);
    expect(apply({ ...DEFAULT_SETTINGS, fontSize: 13 }, withFontSizeChange(-1)).fontSize).toBe(13);
    expect(apply(at23, resetFontSize).fontSize).toBe(17);
    expect(apply(DEFAULT_SETTINGS, toggleSpellcheck, toggleSpellcheck).spellcheckEnabled).toBe(true);
  });

  it("ignores payloads outside the accepted values", () => {
    expect(withFontFamily("comic-sans")).toBeNull();
    expect(withFontSizeChange("1")).toBeNull();
    expect(withPageWidth("huge")).toBeNull();
    expect(withTheme("sepia")).toBeNull();
    expect(apply(DEFAULT_SETTINGS, withFontFamily("ibm-plex-mono"), withPageWidth("full"), withTheme("dark"))).toMatchObject({
      fontFamily: "ibm-plex-mono",
      defaultPageWidth: "full",
      theme: "dark",
    });
  });
});

function menuContext(calls: string[], over: Partial<MenuCommandContext> = {}): MenuCommandContext {
  const rec =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push(args.length ? `${name}(${args.map(String).join(",")})` : name);
  return {
    hasVault: true,
    openPage: { id: "p1", source: "active", isDirty: true },
    closeTransientMenus: rec("closeMenus"),
    handleNewPage: rec("newPage"),
    openSidebar: rec("openSidebar"),
    startCreateFolder: rec("createFolder"),
    saveNow: rec("saveNow"),
    handleImportMarkdown: rec("import"),
    handleExportPageMarkdown: rec("exportPage"),
    handleExportPagePdf: rec("exportPdf"),
    handleExportAllMarkdown: rec("exportAll"),
    handleCheckForUpdates: rec("checkUpdates"),
    openSettings: rec("openSettings"),
    adjustZoomScale: rec("zoom"),
    resetZoomScale: rec("zoomReset"),
    handleFormatMenuCommand: rec("format"),
    updateSettings: rec("settings"),
    ...over,
  };
}

describe("menu commands", () => {
  it("acts with a vault and an active page, and closes menus first", () => {
    const calls: string[] = [];
    const h = menuCommandHandlers(menuContext(calls));
    h.onMenuNewPage();
    h.onMenuNewFolder();
    h.onMenuSave();
    h.onMenuExportPagePdf();
    h.onMenuUndo();
    h.onMenuZoomOut();
    expect(calls).toEqual([
      "closeMenus",
      "newPage(null)",
      "closeMenus",
      "openSidebar",
      "createFolder",
      "saveNow(true,manual)",
      "closeMenus",
      "exportPdf(p1)",
      "format(edit.undo)",
      "zoom(-1)",
    ]);
  });

  it("does nothing without a vault, for a trashed page or a clean one", () => {
    const calls: string[] = [];
    menuCommandHandlers(menuContext(calls, { hasVault: false })).onMenuNewPage();
    const trashed = menuCommandHandlers(menuContext(calls, { openPage: { id: "p", source: "trash", isDirty: true } }));
    trashed.onMenuSave();
    trashed.onMenuExportPageMarkdown();
    menuCommandHandlers(menuContext(calls, { openPage: { id: "p", source: "active", isDirty: false } })).onMenuSave();
    expect(calls).toEqual([]);
  });
});

describe("keyboard shortcuts", () => {
  const key = (k: string, over: Partial<KeyboardEvent> = {}) =>
    ({ key: k, metaKey: false, ctrlKey: true, shiftKey: false, altKey: false, repeat: false, target: document.body, ...over }) as KeyboardEvent;
  it("maps keys by platform and place", () => {
    const linuxShell = { isMac: false, inShell: true, isTrashedPageOpen: false };
    const macShell = { isMac: true, inShell: true, isTrashedPageOpen: false };
    const browser = { isMac: false, inShell: false, isTrashedPageOpen: false };
    const trash = { isMac: false, inShell: true, isTrashedPageOpen: true };
    const input = document.createElement("input");
    const cases: Array<[KeyboardEvent, typeof linuxShell, string | null]> = [
      [key("n"), linuxShell, null],
      [key("n"), browser, "new-page"],
      [key("N"), browser, "new-page"],
      [key("n", { ctrlKey: false, metaKey: true }), macShell, null],
      [key("n", { shiftKey: true }), browser, null],
      [key("n", { repeat: true }), browser, null],
      [key("\\"), macShell, "toggle-sidebar"],
      [key("p"), linuxShell, null],
      [key("p"), browser, "export-pdf"],
      [key("c"), linuxShell, null],
      [key("c"), trash, "copy-figure"],
      [key("c", { target: input }), trash, null],
      [key("n", { ctrlKey: false }), linuxShell, null],
    ];
    for (const [event, where, action] of cases) expect(shortcutFor(event, where), `${event.key} ${JSON.stringify(where)}`).toBe(action);
  });
});

function escapeContext(calls: string[], open: Partial<EscapeContext>): EscapeContext {
  const rec = (name: string) => () => void calls.push(name);
  return {
    isOnboardingOpen: false,
    hasSaveConflict: false,
    dismissSaveConflict: rec("conflict"),
    isVersionHistoryOpen: false,
    closeVersionHistory: rec("history"),
    isImageHealthOpen: false,
    closeImageHealth: rec("health"),
    isPermanentDeleteOpen: false,
    cancelPermanentDelete: rec("delete"),
    isSettingsOpen: false,
    isSettingsClosing: false,
    closeSettingsInnerDialog: () => false,
    setSettingsClosing: (v) => void calls.push(`closing:${v}`),
    setSettingsOpen: (v) => void calls.push(`settings:${v}`),
    closeTransientMenus: rec("menus"),
    clearDragInteractionState: rec("drag"),
    forceStopSidebarResize: rec("resize"),
    ...open,
  };
}

describe("Escape", () => {
  it("closes the first open thing in its fixed order", () => {
    const cases: Array<[Partial<EscapeContext>, string[], boolean]> = [
      [{ hasSaveConflict: true, isVersionHistoryOpen: true }, ["conflict"], true],
      [{ isVersionHistoryOpen: true, isSettingsOpen: true }, ["history"], true],
      [{ isImageHealthOpen: true, isPermanentDeleteOpen: true }, ["health"], true],
      [{ isPermanentDeleteOpen: true, isSettingsOpen: true }, ["delete"], true],
      [{ isSettingsOpen: true }, ["closeSettings"], true],
      [{}, ["menus", "drag", "resize"], false],
    ];
    for (const [open, expected, prevented] of cases) {
      const calls: string[] = [];
      const step = escapeStep(escapeContext(calls, open), () => void calls.push("closeSettings"));
      step.run();
      expect(calls).toEqual(expected);
      expect(step.preventDefault).toBe(prevented);
    }
  });

  it("closes a confirmation open inside settings before settings itself", () => {
    const calls: string[] = [];
    let confirming = true;
    const context = escapeContext(calls, {
      isSettingsOpen: true,
      closeSettingsInnerDialog: () => {
        if (!confirming) return false;
        confirming = false;
        calls.push("confirmation");
        return true;
      },
    });
    escapeStep(context, () => void calls.push("closeSettings")).run();
    expect(calls).toEqual(["confirmation"]);
    escapeStep(context, () => void calls.push("closeSettings")).run();
    expect(calls).toEqual(["confirmation", "closeSettings"]);
  });

  it("closes settings after its 120 ms animation, once; and is swallowed during onboarding", () => {
    vi.useFakeTimers();
    const calls: string[] = [];
    const { result, rerender } = renderHook((ctx: EscapeContext) => useEscapeKey(ctx), {
      initialProps: escapeContext(calls, { isSettingsOpen: true }),
    });
    act(() => {
      result.current.closeSettings();
      result.current.closeSettings();
    });
    expect(calls).toEqual(["closing:true"]);
    act(() => void vi.advanceTimersByTime(120));
    expect(calls).toEqual(["closing:true", "settings:false", "closing:false"]);

    rerender(escapeContext(calls, { isOnboardingOpen: true, hasSaveConflict: true }));
    const event = new KeyboardEvent("keydown", { key: "Escape", cancelable: true, bubbles: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(calls).not.toContain("conflict");
  });
});

describe("window focus", () => {
  it("tracks focus and settles menus, drags and resizes on blur", () => {
    const calls: string[] = [];
    const ctx = {
      isSidebarOpen: true,
      closeTransientMenus: () => void calls.push("menus"),
      clearDragInteractionState: () => void calls.push("drag"),
      forceStopSidebarResize: () => void calls.push("resize"),
    };
    const { result } = renderHook(() => useWindowFocus(ctx));
    expect(result.current.isWindowActive).toBe(true);
    act(() => void window.dispatchEvent(new Event("blur")));
    expect(result.current.isWindowActive).toBe(false);
    expect(calls).toEqual(["menus", "drag", "resize"]);
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(result.current.isWindowActive).toBe(true);
  });
});

describe("frames", () => {
  it("runs in the n-th frame and not after cancelling", async () => {
    const frames: FrameRequestCallback[] = [];
    const raf = vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => frames.push(cb));
    const seen: string[] = [];
    runAfterFrames(2, () => seen.push("two"));
    const cancel = runAfterFrames(1, () => seen.push("cancelled"));
    cancel();
    frames.shift()!(0);
    frames.shift()!(0);
    expect(seen).toEqual([]);
    frames.shift()!(0);
    expect(seen).toEqual(["two"]);
    raf.mockRestore();
  });
});

describe("global new note", () => {
  function setup(over: Partial<GlobalNewNoteContext> = {}) {
    bridge = installTestBridge();
    const calls: string[] = [];
    const ctx: GlobalNewNoteContext = {
      hasVault: true,
      isAnyModalOpen: false,
      isSidebarOpen: true,
      setSidebarOpen: (open) => void calls.push(`sidebar:${open}`),
      closeTransientMenus: () => void calls.push("menus"),
      handleNewPage: async () => void calls.push("newPage"),
      ...over,
    };
    const hook = renderHook(() => useGlobalNewNote(ctx));
    return { calls, hook };
  }
  const reveals = () => bridge!.sent.filter((m) => m.kind === "invoke" && m.command === "signal_ready_to_reveal").length;
  const settle = () => act(() => new Promise((r) => setTimeout(r, 100)));

  it("creates a note with the sidebar closed and reveals after it was painted", async () => {
    const { calls, hook } = setup();
    await act(async () => await Promise.resolve());
    act(() => bridge!.deliver("velmor:global-new-note", { revealWhenReady: true }));
    expect(hook.result.current.isSidebarTransitionSuppressed).toBe(true);
    await settle();
    expect(calls).toEqual(["menus", "sidebar:false", "newPage"]);
    expect(reveals()).toBe(1);
    expect(hook.result.current.isSidebarTransitionSuppressed).toBe(false);
  });

  it("closes the sidebar in the next task when the window was visible, and does not reveal", async () => {
    const { calls } = setup();
    await act(async () => await Promise.resolve());
    act(() => bridge!.deliver("velmor:global-new-note", { revealWhenReady: "yes" }));
    expect(calls).toEqual(["menus", "newPage"]);
    await settle();
    expect(calls).toEqual(["menus", "newPage", "sidebar:false"]);
    expect(reveals()).toBe(0);
  });

  it("creates nothing while a dialog is open but still reveals at once", async () => {
    const { calls } = setup({ isAnyModalOpen: true });
    await act(async () => await Promise.resolve());
    bridge!.deliver("velmor:global-new-note", { revealWhenReady: true });
    await act(async () => await Promise.resolve());
    expect(calls).toEqual([]);
    expect(reveals()).toBe(1);
  });
});

describe("reopen last note", () => {
  it("reopens the stored page once per vault root, only when it is still there", () => {
    localStorage.setItem(LAST_OPENED_PAGE_KEY, "p2");
    const opened: string[] = [];
    const base: ReopenLastNoteContext = {
      vaultRoot: "/v1",
      isVaultHydrating: true,
      hasOpenPage: false,
      reopenLastNote: true,
      activePageIds: ["p1", "p2"],
      openPage: (id) => void opened.push(id),
    };
    const { rerender } = renderHook((ctx: ReopenLastNoteContext) => useReopenLastNote(ctx), { initialProps: base });
    expect(opened).toEqual([]);
    rerender({ ...base, isVaultHydrating: false });
    expect(opened).toEqual(["p2"]);
    rerender({ ...base, isVaultHydrating: false, activePageIds: ["p1", "p2", "p3"] });
    expect(opened).toEqual(["p2"]);
    rerender({ ...base, vaultRoot: "/v2", isVaultHydrating: false, activePageIds: ["p1"] });
    expect(opened).toEqual(["p2"]);
    rerender({ ...base, vaultRoot: "/v3", isVaultHydrating: false, reopenLastNote: false });
    expect(opened).toEqual(["p2"]);
  });
});
