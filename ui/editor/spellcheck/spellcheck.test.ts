import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Editor } from "@tiptap/core";
import nspell from "nspell";
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { createTestEditor, destroyTestEditor } from "../testing/editorHarness";
import { editorStorage } from "../component/editorHandle";
import { addWordToDictionary, ignoreWord, isWordCorrect, loadDictionary, resetSpellerForTests } from "./spellDictionary";
import { spellDecorations, spellContextAt, spellcheckKey } from "./spellcheckPlugin";
import { findSpellWords } from "./spellWords";
import { USER_DICTIONARY_KEY, readUserDictionary } from "./userDictionary";

const dictionaryDir = join(process.cwd(), "node_modules/dictionary-en/");
let checker: ReturnType<typeof nspell>;
beforeAll(() => {
  checker = nspell(readFileSync(`${dictionaryDir}index.aff`, "utf8"), readFileSync(`${dictionaryDir}index.dic`, "utf8"));
});

const words = (text: string) => findSpellWords(text).map((w) => w.word);

describe("the word rule", () => {
  test.each([
    ["don't it's l'été rock'n'roll", ["don't", "it's", "l'été", "rock'n'roll"]],
    ["B2B MP3 a I x", []],
    ["see https://example.com/path now", ["see", "https", "com", "path", "now"]],
    ["HTTP://Foo bar", ["HTTP", "bar"]],
    ["mail jane@example.org today", ["mail", "org", "today"]],
    ["end' 'quoted", ["end", "quoted"]],
    ["naïve café", ["naïve", "café"]],
  ])("%j gives %j", (text, expected) => {
    expect(words(text)).toEqual(expected);
  });

  test("offsets point at the word", () => {
    expect(findSpellWords("ab  cd")).toEqual([
      { word: "ab", start: 0, end: 2 },
      { word: "cd", start: 4, end: 6 },
    ]);
  });
});

describe("the user dictionary", () => {
  const stored = (value: string | null) => ({ getItem: () => value });
  test.each([
    [null, [], null],
    ['{"version":1,"words":["Zorb","zorb","", 3, "Quux"]}', ["zorb", "quux"], null],
    ['{"version":2,"words":["zorb"]}', [], "[spellcheck] Invalid user dictionary shape, ignoring."],
    ['{"words":["zorb"]}', [], "[spellcheck] Invalid user dictionary shape, ignoring."],
    ['["zorb"]', [], "[spellcheck] Invalid user dictionary shape, ignoring."],
    ["{not json", [], "[spellcheck] Failed to load user dictionary."],
  ])("%s reads as %j", (raw, expected, warning) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(readUserDictionary(stored(raw))).toEqual(expected);
    if (warning) expect(warn).toHaveBeenCalledWith(warning);
    else expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  test("adding a word stores it lower-cased and accepts it in any case; ignoring lasts in memory only", () => {
    localStorage.removeItem(USER_DICTIONARY_KEY);
    resetSpellerForTests(checker);
    expect(isWordCorrect("Zorbulate")).toBe(false);
    addWordToDictionary("Zorbulate");
    expect(JSON.parse(localStorage.getItem(USER_DICTIONARY_KEY)!)).toEqual({ version: 1, words: ["zorbulate"] });
    expect(isWordCorrect("ZORBULATE")).toBe(true);
    expect(isWordCorrect("Blorft")).toBe(false);
    ignoreWord("Blorft");
    expect(isWordCorrect("blorft")).toBe(true);
    expect(JSON.parse(localStorage.getItem(USER_DICTIONARY_KEY)!).words).toEqual(["zorbulate"]);
  });
});

describe("loading the dictionary", () => {
  test("a failed fetch logs once, is not retried, and leaves every word correct", async () => {
    resetSpellerForTests(null);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const fetcher = vi.fn(async (url: string | URL | Request) => new Response("", { status: String(url).endsWith(".aff") ? 404 : 200 }));
    expect(await loadDictionary(fetcher as typeof fetch)).toBeNull();
    expect(await loadDictionary(fetcher as typeof fetch)).toBeNull();
    expect(fetcher).toHaveBeenCalledTimes(2);
    expect(error).toHaveBeenCalledTimes(1);
    expect(String(error.mock.calls[0][1])).toContain("Dictionary fetch failed: aff=404 dic=200");
    expect(isWordCorrect("qwrtzxv")).toBe(true);
    error.mockRestore();
  });
});

let editor: Editor | null = null;
afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = null;
});

const t = (text: string) => ({ type: "text", text });
const para = (...content: unknown[]) => ({ type: "paragraph", content });

describe("checking a document", () => {
  function marked(doc: unknown): string[] {
    resetSpellerForTests(checker);
    editor = createTestEditor(doc);
    const set = spellDecorations(editor.state.doc);
    return set.find().map((d) => editor!.state.doc.textBetween(d.from, d.to));
  }

  test("the title is skipped; paragraphs, table cells and words after a line break are marked exactly", () => {
    const table = {
      type: "table",
      content: [{ type: "tableRow", content: [{ type: "tableCell", content: [para(t("cellwrod"))] }] }],
    };
    const doc = {
      type: "doc",
      content: [
        { type: "title", content: [t("Tittle mispeled")] },
        para(t("A good sentance"), { type: "hardBreak" }, t("then wrods")),
        table,
      ],
    };
    expect(marked(doc)).toEqual(["sentance", "wrods", "cellwrod"]);
  });

  test("the context entry names the word with its range and at most five suggestions", () => {
    marked({ type: "doc", content: [{ type: "title" }, para(t("a helo there"))] });
    const e = editor!;
    editorStorage(e).spellcheckPlugin.enabled = true;
    const set = spellDecorations(e.state.doc);
    e.view.dispatch(e.state.tr.setMeta(spellcheckKey, set));
    const [decoration] = set.find();
    for (const pos of [decoration.from, decoration.to, decoration.from + 2]) {
      const context = spellContextAt(e.state, pos)!;
      expect(context).toMatchObject({ word: "helo", from: decoration.from, to: decoration.to });
      expect(context.suggestions.length).toBeGreaterThan(0);
      expect(context.suggestions.length).toBeLessThanOrEqual(5);
    }
    expect(spellContextAt(e.state, decoration.to + 3)).toBeNull();
  });
});

describe("scheduling in a live editor", () => {
  const waitUntil = async (probe: () => boolean) => {
    for (let i = 0; i < 200 && !probe(); i += 1) await new Promise((resolve) => window.setTimeout(resolve, 10));
    return probe();
  };
  const marks = (e: Editor) => (spellcheckKey.getState(e.state)?.find() ?? []).map((d) => e.state.doc.textBetween(d.from, d.to));

  test("without idle callbacks a whole-page check runs in slices and marks what one pass marks", () => {
    resetSpellerForTests(checker);
    const lines = Array.from({ length: 120 }, (_, i) => para(t(i % 40 === 7 ? `line ${i} has wrods` : `line ${i} is fine`)));
    editor = createTestEditor({ type: "doc", content: [{ type: "title" }, ...lines] });
    const e = editor;
    const whole = spellDecorations(e.state.doc).find().map((d) => e.state.doc.textBetween(d.from, d.to));
    vi.stubGlobal("requestIdleCallback", undefined);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    // Each look at the clock finds a millisecond gone: a slice's budget lasts a few blocks.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 1));
    try {
      editorStorage(e).spellcheckPlugin.enabled = true;
      e.commands.insertContentAt(e.state.doc.content.size - 1, " more");
      vi.advanceTimersByTime(200);
      vi.advanceTimersToNextTimer();
      expect(marks(e)).toEqual([]);
      vi.runAllTimers();
      expect(whole).toEqual(["wrods", "wrods", "wrods"]);
      expect(marks(e)).toEqual(whole);
    } finally {
      vi.useRealTimers();
      vi.unstubAllGlobals();
    }
  });

  test("a change is checked after the wait, not at once; switching off clears the marks at once", async () => {
    resetSpellerForTests(checker);
    editor = createTestEditor({ type: "doc", content: [{ type: "title" }, para(t("fine words"))] });
    const e = editor;
    editorStorage(e).spellcheckPlugin.enabled = true;
    e.commands.insertContentAt(e.state.doc.content.size - 1, " wrods");
    expect(marks(e)).toEqual([]);
    expect(await waitUntil(() => marks(e).length > 0)).toBe(true);
    expect(marks(e)).toEqual(["wrods"]);
    e.commands.insertContentAt(3, "x");
    expect(marks(e)).toEqual(["wrods"]);
    editorStorage(e).spellcheckPlugin.enabled = false;
    e.view.dispatch(e.state.tr);
    await Promise.resolve();
    expect(marks(e)).toEqual([]);
  });
});

