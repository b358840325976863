// Every CommonMark example, imported behind a title line and exported
// again: the export must render as the original does wherever the page can hold what the
// example holds, and a second round trip must give the same Markdown as the first.
import { getSchema } from "@tiptap/core";
import { tests as examples, type SpecExample } from "commonmark-spec";
import type { Token } from "markdown-it";
import { describe, expect, it } from "vitest";
import { createEditorExtensions } from "../extensions/createEditorExtensions";
import { serializeJsonToMarkdown } from "./markdownExport";
import { createMarkdownParser } from "./markdownParser";
import { markdownToDocument } from "./markdownToDocument";
import { renderedMarkdown as render } from "../testing/renderedMarkdown";

const parser = createMarkdownParser();
const TITLE = "# Example\n\n";

const roundTrip = (markdown: string) => serializeJsonToMarkdown(markdownToDocument(markdown).doc);

// What a page cannot hold, each found in the example's own tokens. An example with any of
// these is checked for stability only.
const HTML_TAGS_KEPT = new Set(["<u>", "</u>", "<mark>", "</mark>", "<br>", "<br/>", "<br />", "<strong>", "</strong>", "<b>", "</b>", "<em>", "</em>", "<i>", "</i>"]);
const CANNOT_HOLD: ReadonlyArray<{ reason: string; found: (token: Token) => boolean }> = [
  { reason: "raw HTML (the page keeps only underline, highlight, bold, italic and break tags)", found: (t) => t.type === "html_block" || (t.type === "html_inline" && !HTML_TAGS_KEPT.has(t.content.trim().toLowerCase())) },
  { reason: "code blocks (a page holds their text as a paragraph)", found: (t) => t.type === "fence" || t.type === "code_block" },
  { reason: "code spans (a page has no code mark)", found: (t) => t.type === "code_inline" },
  { reason: "strikethrough (a page has no strike mark)", found: (t) => t.type === "s_open" },
  { reason: "image titles (a figure has no title; an image kept as text loses it)", found: (t) => t.type === "image" && Boolean(t.attrGet("title")) },
  { reason: "table column alignment", found: (t) => (t.type === "th_open" || t.type === "td_open") && t.attrGet("style") !== null },
  {
    reason: "line breaks inside a text (character references &#10;, &#13;): the page shows them as breaks, and its export keeps them in a code fence",
    found: (t) => t.type === "text" && /[\r\n]/.test(t.content),
  },
];

const EMPTY_LINK = "links without text (a page's text is never empty)";

function allTokens(tokens: readonly Token[], out: Token[] = []): Token[] {
  for (const token of tokens) {
    out.push(token);
    if (token.children) allTokens(token.children, out);
  }
  return out;
}

function reasonsOf(markdown: string): string[] {
  const tokens = allTokens(parser.parse(markdown, {}));
  const reasons = CANNOT_HOLD.filter(({ found }) => tokens.some(found)).map(({ reason }) => reason);
  if (tokens.some((token, i) => token.type === "link_open" && tokens[i + 1]?.type === "link_close")) reasons.push(EMPTY_LINK);
  return reasons;
}


interface Outcome {
  example: SpecExample;
  reasons: string[];
  exported: string;
  same: boolean;
  stable: boolean;
}

const outcomes: Outcome[] = examples.map((example) => {
  const source = TITLE + example.markdown;
  const exported = roundTrip(source);
  return {
    example,
    reasons: reasonsOf(source),
    exported,
    same: render(exported) === render(source),
    stable: roundTrip(exported) === exported,
  };
});

describe("the CommonMark examples", () => {
  it("are all there", () => {
    expect(outcomes.length).toBe(652);
  });

  it("render as they came wherever the page holds what they hold", () => {
    const sections = new Map<string, { examples: number; same: number; cannotHold: number; differ: number }>();
    for (const { example, reasons, same } of outcomes) {
      const row = sections.get(example.section) ?? { examples: 0, same: 0, cannotHold: 0, differ: 0 };
      row.examples += 1;
      if (same) row.same += 1;
      else if (reasons.length > 0) row.cannotHold += 1;
      else row.differ += 1;
      sections.set(example.section, row);
    }
    console.log(
      ["section | examples | same | cannot hold | differ", ...[...sections].map(([name, r]) => `${name} | ${r.examples} | ${r.same} | ${r.cannotHold} | ${r.differ}`)].join("\n"),
    );
    const byReason = new Map<string, number>();
    for (const { reasons, same } of outcomes) if (!same) for (const reason of reasons) byReason.set(reason, (byReason.get(reason) ?? 0) + 1);
    console.log([...byReason].map(([reason, count]) => `${count} differ and hold ${reason}`).join("\n"));

    const differ = outcomes
      .filter(({ same, reasons }) => !same && reasons.length === 0)
      .map(({ example, exported }) => ({ number: example.number, markdown: example.markdown, exported }));
    expect(differ).toEqual([]);
  });

  it("import as pages the editor opens, and so do their exports", () => {
    const schema = getSchema(createEditorExtensions());
    const refused = outcomes.filter(({ example, exported }) =>
      [TITLE + example.markdown, exported].some((markdown) => {
        try {
          schema.nodeFromJSON(markdownToDocument(markdown).doc).check();
          return false;
        } catch {
          return true;
        }
      }),
    );
    expect(refused.map(({ example }) => example.number)).toEqual([]);
  });

  it("give the same Markdown on a second round trip", () => {
    const unstable = outcomes.filter(({ stable }) => !stable).map(({ example, exported }) => ({ number: example.number, exported, again: roundTrip(exported) }));
    expect(unstable).toEqual([]);
  });
});
