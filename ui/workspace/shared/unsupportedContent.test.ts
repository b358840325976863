import { describe, expect, it } from "vitest";
import { displayableContent, findUnsupportedContentTypes } from "./unsupportedContent";

const doc = (...content: unknown[]) => ({ type: "doc", content });
const title = { type: "title", content: [{ type: "text", text: "T" }] };

describe("unsupported content", () => {
  it.each([
    ["a plain page", doc(title, { type: "paragraph", content: [{ type: "text", text: "x", marks: [{ type: "bold" }] }] }), []],
    ["a chart", doc(title, { type: "chart", content: [{ type: "chartRow" }] }), ["chart", "chartRow"]],
    ["a nested unknown block", doc(title, { type: "blockquote", content: [{ type: "poll" }] }), ["poll"]],
    ["a figure, which the editor shows", doc(title, { type: "imageFigure", content: [{ type: "figcaption" }] }), []],
    ["an unknown mark", doc(title, { type: "paragraph", content: [{ type: "text", text: "x", marks: [{ type: "sparkle" }] }] }), ["sparkle"]],
    ["no document", null, []],
  ])("finds the unknown types of %s", (_name, content, expected) => {
    expect(findUnsupportedContentTypes(content)).toEqual(expected);
  });

  it("shows unknown blocks as a paragraph naming them and drops unknown marks", () => {
    const shown = displayableContent(
      doc(title, { type: "chart", content: [] }, { type: "paragraph", content: [{ type: "text", text: "x", marks: [{ type: "sparkle" }, { type: "bold" }] }] }),
    );
    expect(shown).toEqual(
      doc(
        title,
        { type: "paragraph", content: [{ type: "text", text: "[chart]" }] },
        { type: "paragraph", content: [{ type: "text", text: "x", marks: [{ type: "bold" }] }] },
      ),
    );
    expect(findUnsupportedContentTypes(shown)).toEqual([]);
  });
});
