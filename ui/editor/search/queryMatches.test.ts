import { getSchema, type JSONContent } from "@tiptap/core";
import { describe, expect, test } from "vitest";
import { createEditorExtensions } from "../extensions/createEditorExtensions";
import { buildSearchableText, buildSnippet, findQueryMatches } from "./queryMatches";

const schema = getSchema(createEditorExtensions());
const t = (text: string, marks?: JSONContent["marks"]) => ({ type: "text", text, ...(marks ? { marks } : {}) });
const para = (...content: JSONContent[]) => ({ type: "paragraph", content });
const docOf = (title: string, ...body: JSONContent[]) =>
  schema.nodeFromJSON({ type: "doc", content: [{ type: "title", content: title ? [t(title)] : [] }, ...body] });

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
