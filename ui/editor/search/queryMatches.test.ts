import { getSchema, type JSONContent } from "@tiptap/core";
import { describe, expect, test } from "vitest";
import { createEditorExtensions } from "../extensions/createEditorExtensions";
import { EditorState } from "@tiptap/pm/state";
import { buildSearchableText, buildSnippet, findQueryMatches } from "./queryMatches";

const schema = getSchema(createEditorExtensions());
const t = (text: string, marks?: JSONContent["marks"]) => ({ type: "text", text, ...(marks ? { marks } : {}) });
const para = (...content: JSONContent[]) => ({ type: "paragraph", content });
const docOf = (title: string, ...body: JSONContent[]) =>
  schema.nodeFromJSON({ type: "doc", content: [{ type: "title", content: title ? [t(title)] : [] }, ...body] });

/** The position of `text`'s first character in the document. */
function textPos(doc: ReturnType<typeof docOf>, text: string): number {
  let found = -1;
  doc.descendants((node, pos) => {
    if (found < 0 && node.isText && node.text!.includes(text)) found = pos + node.text!.indexOf(text);
  });
  return found;
}

/** The matched document text of each match. */
const matchedTexts = (doc: ReturnType<typeof docOf>, query: string, limit?: number) =>
  findQueryMatches(doc, query, limit).map((m) => doc.textBetween(m.from, m.to, " "));

describe("searchable text", () => {
  test("text nodes are joined by exactly one unmapped space; breaks and block edges add nothing", () => {
    const doc = docOf("Ti", para(t("foo"), t("bar", [{ type: "bold" }])), para(t("x"), { type: "hardBreak" }, t("y")));
    const { text, positions } = buildSearchableText(doc);
    expect(text).toBe("Ti foo bar x y");
    expect(positions[2]).toBe(-1);
    expect(positions[0]).toBe(1);
    expect(doc.textBetween(positions[3], positions[3] + 3)).toBe("foo");
  });
});

describe("finding matches", () => {
  const plan = docOf("Title", para(t("PLAN, plan and planning")));

  test.each([
    ["case-insensitive substrings", "Plan", ["PLAN", "plan", "plan"]],
    ["surrounding spaces are trimmed", "  Plan  ", ["PLAN", "plan", "plan"]],
    ["punctuation must match", "plan,", ["PLAN,"]],
    ["an empty query", "   ", []],
    ["no occurrence", "zebra", []],
  ])("%s", (_label, query, expected) => {
    expect(matchedTexts(plan, query)).toEqual(expected);
  });

  test("matches never overlap: aa in aaaa gives two", () => {
    expect(findQueryMatches(docOf("", para(t("aaaa"))), "aa").map((m) => [m.from, m.to])).toEqual([
      [3, 5],
      [5, 7],
    ]);
  });

  test("a query across two paragraphs runs from the first's character to the last's", () => {
    const doc = docOf("", para(t("end of one")), para(t("two starts")));
    const [match] = findQueryMatches(doc, "one two");
    expect(doc.textBetween(match.from, match.from + 3)).toBe("one");
    expect(doc.textBetween(match.to - 3, match.to)).toBe("two");
  });

  test("a word half plain and half bold is found with the joining space, not without", () => {
    const doc = docOf("", para(t("foo"), t("bar", [{ type: "bold" }])));
    expect(matchedTexts(doc, "foo bar")).toEqual(["foobar"]);
    expect(findQueryMatches(doc, "foobar")).toEqual([]);
  });

  test("the title is searched like any other text", () => {
    expect(matchedTexts(docOf("Quarterly plan", para(t("body"))), "quarterly")).toEqual(["Quarterly"]);
  });

  test.each([
    [100, 100],
    [1, 1],
    [0, 0],
    [-3, 0],
  ])("with a limit of %d and 150 occurrences, %d come back, the first ones", (limit, count) => {
    const doc = docOf("", para(t(Array.from({ length: 150 }, () => "hit").join(" "))));
    const matches = findQueryMatches(doc, "hit", limit);
    expect(matches).toHaveLength(count);
    if (count > 0) expect(matches[0].from).toBe(3);
  });

  test("the default limit is 50", () => {
    const doc = docOf("", para(t("x ".repeat(80))));
    expect(findQueryMatches(doc, "x")).toHaveLength(50);
  });

  test("a character whose lower case is longer does not shift later matches", () => {
    const doc = docOf("", para(t("\u0130stanbul target")));
    expect(matchedTexts(doc, "target")).toEqual(["target"]);
  });
});

describe("snippets", () => {
  test("a short text is shown whole, with the match offsets inside it", () => {
    const [match] = findQueryMatches(docOf("", para(t("the quick brown fox"))), "brown");
    expect(match.snippet).toBe("the quick brown fox");
    expect(match.snippet.slice(match.snippetMatchStart, match.snippetMatchEnd)).toBe("brown");
  });

  test("two words before and ten after, with ellipses where cut", () => {
    const words = Array.from({ length: 30 }, (_, i) => `w${i}`);
    const text = words.join(" ");
    const start = text.indexOf("w10");
    const snippet = buildSnippet(text, start, start + 3);
    expect(snippet.snippet).toBe(`…${words.slice(8, 21).join(" ")}…`);
    expect(snippet.snippet.slice(snippet.snippetMatchStart, snippet.snippetMatchEnd)).toBe("w10");
  });

  test("in a long paragraph the snippet starts at most 12 characters before and ends at most 120 after", () => {
    const longWord = "x".repeat(40);
    const text = `${longWord} ${longWord} needle ${"y".repeat(200)} tail`;
    const start = text.indexOf("needle");
    const snippet = buildSnippet(text, start, start + 6);
    expect(snippet.snippet.startsWith("…")).toBe(true);
    expect(snippet.snippet.endsWith("…")).toBe(true);
    expect(snippet.snippetMatchStart).toBe(13);
    expect(snippet.snippet.slice(snippet.snippetMatchStart, snippet.snippetMatchEnd)).toBe("needle");
    expect(snippet.snippet.length).toBe(1 + 12 + 6 + 120 + 1);
  });

  test("at the very start nothing is prepended", () => {
    const snippet = buildSnippet("alpha beta", 0, 5);
    expect(snippet).toEqual({ snippet: "alpha beta", snippetMatchStart: 0, snippetMatchEnd: 5 });
  });

  test("a text without words gives an empty snippet", () => {
    expect(buildSnippet("   ", 1, 2)).toEqual({ snippet: "", snippetMatchStart: 0, snippetMatchEnd: 0 });
  });
});

describe("a long or varied page gives what the plain reading of the rules gives", () => {
  // The rules read plainly: the whole joined text, every word of it, a scan from the start.
  function reference(doc: ReturnType<typeof docOf>, query: string, limit: number) {
    let text = "";
    const positions: number[] = [];
    doc.descendants((node, pos) => {
      if (!node.isText || !node.text) return;
      if (text) {
        text += " ";
        positions.push(-1);
      }
      text += node.text;
      for (let i = 0; i < node.text.length; i += 1) positions.push(pos + i);
    });
    const lower = (value: string) => [...value].map((c) => (c.toLowerCase().length === c.length ? c.toLowerCase() : c)).join("");
    const needle = lower(query.trim());
    const haystack = lower(text);
    const words = [...text.matchAll(/\S+/g)].map((m) => ({ start: m.index, end: m.index + m[0].length }));
    const out = [];
    for (let from = 0; needle && out.length < limit; ) {
      const s = haystack.indexOf(needle, from);
      if (s < 0) break;
      const e = s + needle.length;
      const mapped = positions.slice(s, e).filter((p) => p >= 0);
      if (mapped.length) {
        let firstWord = words.findIndex((w) => w.end > s);
        if (firstWord < 0) firstWord = 0;
        let lastWord = words.length - 1;
        while (lastWord >= 0 && words[lastWord].start >= e) lastWord -= 1;
        if (lastWord < 0) lastWord = firstWord;
        let start = firstWord >= 2 ? words[firstWord - 2].start : 0;
        let end = words[Math.min(words.length - 1, lastWord + 10)].end;
        if (start < s - 12) start = Math.max(0, s - 12);
        if (end > e + 120) end = Math.min(text.length, e + 120);
        const cutStart = start > 0 ? 1 : 0;
        const snippet = (cutStart ? "…" : "") + text.slice(start, end) + (end < text.length ? "…" : "");
        const matchStart = Math.max(0, s - start);
        out.push({
          from: mapped[0],
          to: mapped[mapped.length - 1] + 1,
          snippet,
          snippetMatchStart: matchStart + cutStart,
          snippetMatchEnd: Math.max(matchStart, e - start) + cutStart,
        });
      }
      from = s + Math.max(needle.length, 1);
    }
    return out;
  }

  // A small generator of its own, so every run sees the same pages.
  function randomOf(seed: number) {
    let state = seed;
    return (n: number) => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state % n;
    };
  }
  const WORDS = ["fox", "Fox", "a", "plan", "PLANNING", "x".repeat(30), "ünïcode", "İstanbul", "end.", "—", "tab\tin"];
  const SPACES = [" ", " ", " ", "  ", "\u00a0", "   "];

  function randomPage(random: (n: number) => number) {
    const sentence = () =>
      Array.from({ length: 1 + random(random(2) ? 3 : 40) }, () => WORDS[random(WORDS.length)])
        .map((word) => word + SPACES[random(SPACES.length)])
        .join("")
        .trimEnd();
    const blocks: JSONContent[] = [];
    for (let b = 0; b < 60; b += 1) {
      const kind = random(6);
      if (kind === 0) blocks.push(para(t(sentence()), t(sentence(), [{ type: "bold" }])));
      else if (kind === 1) blocks.push(para(t(sentence()), { type: "hardBreak" }, t(sentence())));
      else if (kind === 2) blocks.push({ type: "paragraph" });
      else if (kind === 3) blocks.push({ type: "bulletList", content: [{ type: "listItem", content: [para(t(sentence()))] }, { type: "listItem", content: [para(t(sentence()))] }] });
      else blocks.push(para(t(sentence())));
    }
    return docOf("Random page", ...blocks);
  }

  test.each([1, 2, 3, 4, 5, 6])("page %i: every query drawn from its text, and some across blocks", (seed) => {
    const doc = randomPage(randomOf(seed));
    // The text to draw queries from, from a copy: the page searched must not have its joined text made yet.
    const text = buildSearchableText(randomPage(randomOf(seed))).text;
    const random = randomOf(seed + 100);
    const queries = ["fox", "plan", " a ", "x", "ünï", "fox fox", "end. fox", "planning fox", "zebra"];
    for (let q = 0; q < 30; q += 1) {
      const from = random(text.length);
      queries.push(text.slice(from, from + 1 + random(14)));
    }
    // Queries without a space first: they are answered from the blocks around each match, and
    // the first with one makes the joined text that answers every later query.
    queries.sort((a, b) => Number(a.trim().includes(" ")) - Number(b.trim().includes(" ")));
    for (const query of queries) {
      for (const limit of [1, 7, 100]) expect(findQueryMatches(doc, query, limit), `${JSON.stringify(query)}, limit ${limit}`).toEqual(reference(doc, query, limit));
    }
  });

  test("after an edit the matches are those of the edited page, and the page before keeps its own", () => {
    const before = EditorState.create({ doc: docOf("Title", para(t("one fox")), para(t("two")), para(t("three fox"))) });
    expect(matchedTexts(before.doc, "fox")).toEqual(["fox", "fox"]);
    const twoAt = textPos(before.doc, "two");
    const after = before.apply(before.tr.insertText("fox ", twoAt));
    expect(matchedTexts(after.doc, "fox")).toEqual(["fox", "fox", "fox"]);
    expect(findQueryMatches(after.doc, "two three", 100).map((m) => m.snippet)).toEqual(["…fox fox two three fox"]);
    expect(matchedTexts(before.doc, "fox")).toEqual(["fox", "fox"]);
  });
});
