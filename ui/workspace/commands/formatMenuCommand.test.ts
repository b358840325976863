import { afterEach, describe, expect, it, vi } from "vitest";
import type { PageEditorHandle } from "../../editor";
import { formatMenuCommand } from "./formatMenuCommand";

/** An editor handle that records the calls the menu command makes, and refuses as often as told. */
function fakeEditor(selection: { from: number; to: number }, refusals: number) {
  const calls: string[] = [];
  let refused = 0;
  const handle = {
    getSelectionRange: () => selection,
    focusMatchRange: (from: number, to: number) => (calls.push(`select ${from}-${to}`), true),
    focusEditor: () => void calls.push("focus"),
    runCommand: (id: string) => {
      calls.push(`run ${id}`);
      return refused++ >= refusals;
    },
  } as unknown as PageEditorHandle;
  return { handle, calls };
}

afterEach(() => vi.useRealTimers());

describe("a format command from the menu", () => {
  it.each([
    ["a selection, accepted at once", { from: 7, to: 11 }, 0, ["select 7-11", "run format.bold"], true],
    ["a caret, accepted at once", { from: 7, to: 7 }, 0, ["focus", "run format.bold"], true],
    ["a selection, refused once", { from: 7, to: 11 }, 1, ["select 7-11", "run format.bold", "select 7-11", "run format.bold"], false],
    ["a caret, refused once", { from: 7, to: 7 }, 1, ["focus", "run format.bold", "run format.bold"], false],
    ["a selection, refused twice", { from: 7, to: 11 }, 2, ["select 7-11", "run format.bold", "select 7-11", "run format.bold"], false],
  ])("with %s: gives the editor its selection back, then runs (again in the next task)", (_case, selection, refusals, expected, answer) => {
    vi.useFakeTimers();
    const { handle, calls } = fakeEditor(selection, refusals);
    expect(formatMenuCommand(() => handle, "format.bold")).toBe(answer);
    // The second try waits for the next task, when the focus has come back from the menu.
    expect(calls).toEqual(expected.slice(0, 2));
    vi.runAllTimers();
    expect(calls).toEqual(expected);
  });

  it("is dropped with no editor, and not retried once the editor has gone", () => {
    vi.useFakeTimers();
    expect(formatMenuCommand(() => null, "format.bold")).toBe(false);
    const { handle, calls } = fakeEditor({ from: 1, to: 3 }, 1);
    let editor: PageEditorHandle | null = handle;
    formatMenuCommand(() => editor, "edit.undo");
    editor = null;
    vi.runAllTimers();
    expect(calls).toEqual(["select 1-3", "run edit.undo"]);
  });
});
