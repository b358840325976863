import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { NativeBridge } from "../../shell/bridge";
import { useSidebarSearch, type UseSidebarSearchOptions } from "./useSidebarSearch";

let calls: Array<Record<string, unknown>> = [];
let answer: (query: string) => unknown = () => [];

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  const bridge: NativeBridge = {
    label: "main",
    subscribe: () => {},
    post: async (m) => {
      if (m.kind !== "invoke") return { ok: true, value: null };
      calls.push(m.args);
      try {
        return { ok: true, value: answer(String(m.args.query)) };
      } catch (error) {
        return { ok: false, error };
      }
    },
  };
  window.__VELMOR__ = bridge;
});
afterEach(() => {
  delete window.__VELMOR__;
  vi.useRealTimers();
});

function setup(overrides: Partial<UseSidebarSearchOptions> = {}) {
  const options: UseSidebarSearchOptions = {
    vaultRoot: "/vault",
    hasVault: true,
    isVaultModalOpen: false,
    currentPage: null,
    currentPageSource: null,
    currentPageRef: { current: null },
    pageEditorRef: { current: null },
    pageListRef: { current: null },
    markVaultReconnect: vi.fn(),
    handleSelectPage: vi.fn(async () => {}),
    ...overrides,
  };
  return { options, hook: renderHook(() => useSidebarSearch(options)) };
}

const typeText = (hook: ReturnType<typeof setup>["hook"], text: string) => {
  for (let i = 1; i <= text.length; i++) {
    act(() => hook.result.current.setSearch(text.slice(0, i)));
    act(() => void vi.advanceTimersByTime(50));
  }
};

const result = (id: string) => ({ id, title: id, folderId: null, createdAt: "", updatedAt: "", matchCount: 1, snippet: null });

describe("sidebar search", () => {
  test("a typing burst sends one search_pages, 200 ms after the last key, with the trimmed text", async () => {
    answer = () => [result("a")];
    const { hook } = setup();
    act(() => hook.result.current.openSearch());
    typeText(hook, " note");
    expect(calls).toEqual([]);
    await act(async () => void vi.advanceTimersByTime(150));
    expect(calls).toEqual([{ query: "note" }]);
    expect(hook.result.current.searchResults.map((r) => r.id)).toEqual(["a"]);
    expect(hook.result.current.isSearching).toBe(false);
  });

  test("blanks only, or a closed field, send nothing", async () => {
    const { hook } = setup();
    act(() => hook.result.current.setSearch("note"));
    await act(async () => void vi.advanceTimersByTime(500));
    act(() => hook.result.current.openSearch());
    act(() => hook.result.current.setSearch("   "));
    await act(async () => void vi.advanceTimersByTime(500));
    expect(calls).toEqual([]);
  });

  test("a failure shows its message, clears the results and reports to the controller", async () => {
    answer = () => {
      throw { code: "IoError", message: "Failed to read pages directory: gone", details: null };
    };
    const { hook, options } = setup();
    act(() => hook.result.current.openSearch());
    act(() => hook.result.current.setSearch("x"));
    await act(async () => void vi.advanceTimersByTime(200));
    expect(hook.result.current.searchError).toBe("Failed to read pages directory: gone");
    expect(options.markVaultReconnect).toHaveBeenCalledWith(expect.objectContaining({ code: "IoError" }));
  });

  test("closing empties the field and the results; Control-F opens it again empty", async () => {
    answer = () => [result("a")];
    const { hook } = setup();
    act(() => hook.result.current.openSearch());
    act(() => hook.result.current.setSearch("x"));
    await act(async () => void vi.advanceTimersByTime(200));
    act(() => hook.result.current.closeSearch());
    const event = new KeyboardEvent("keydown", { key: "f", ctrlKey: true, cancelable: true });
    act(() => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(hook.result.current.searchOpen).toBe(true);
    expect(hook.result.current.search).toBe("");
    expect(hook.result.current.searchResults).toEqual([]);
  });

  test("Control-F during onboarding is swallowed and opens nothing", () => {
    const { hook } = setup({ isVaultModalOpen: true });
    const event = new KeyboardEvent("keydown", { key: "F", ctrlKey: true, cancelable: true });
    act(() => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(hook.result.current.searchOpen).toBe(false);
  });

  test("with a note open the editor reads it ahead as the search opens; each key then asks for its 100 matches", async () => {
    const page = { id: "p1", content: {} };
    const editor = {
      getPageId: () => "p1",
      prepareQueryMatches: vi.fn(),
      getQueryMatches: vi.fn((query: string) => [{ from: 1, to: 1 + query.length, snippet: query, snippetMatchStart: 0, snippetMatchEnd: query.length }]),
    };
    const { hook } = setup({
      currentPage: page,
      currentPageSource: "active",
      currentPageRef: { current: page },
      pageEditorRef: { current: editor as never },
    });
    act(() => hook.result.current.openSearch());
    await act(async () => void vi.advanceTimersByTime(50));
    expect(editor.prepareQueryMatches).toHaveBeenCalledTimes(1);
    expect(editor.getQueryMatches).not.toHaveBeenCalled();
    for (const text of ["p", "pl", "pla "]) {
      act(() => hook.result.current.setSearch(text));
      await act(async () => void vi.advanceTimersByTime(50));
    }
    expect(editor.getQueryMatches.mock.calls).toEqual([["p", 100], ["pl", 100], ["pla", 100]]);
    expect(hook.result.current.currentPageMatches.map((m) => m.snippet)).toEqual(["pla"]);
  });
});
