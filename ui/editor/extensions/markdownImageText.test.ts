import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, test } from "vitest";
import { createTestEditor, destroyTestEditor, setCaret, typeText } from "../testing/editorHarness";
import { serializeJsonToMarkdown } from "../markdown/markdownExport";
import { markdownToDocument } from "../markdown/markdownToDocument";

let editor: Editor | null = null;
afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = null;
});

/** The first paragraph after an export and an import again: its text, and the links' targets. */
function reimported(e: Editor): { text: string; hrefs: string[] } {
  const doc = markdownToDocument(serializeJsonToMarkdown(e.getJSON())).doc as {
    content: Array<{ type: string; content?: Array<{ text?: string; marks?: Array<{ type: string; attrs?: { href?: string } }> }> }>;
  };
  const pieces = doc.content.find((n) => n.type === "paragraph")!.content ?? [];
  return {
    text: pieces.map((n) => n.text ?? "").join(""),
    hrefs: pieces.flatMap((n) => (n.marks ?? []).filter((m) => m.type === "link").map((m) => m.attrs?.href ?? "")),
  };
}

const paragraphStart = (e: Editor) => {
  let at = -1;
  e.state.doc.forEach((node, pos) => void (at < 0 && node.type.name === "paragraph" && (at = pos + 1)));
  return at;
};

describe("an image kept as its Markdown text", () => {
  const image = "![remote](https://example.com/a.png)";
  const typed = "[y](z)";
  test.each([
    ["typed after it, alone in its paragraph", image, "end", image + typed],
    ["typed before it, alone in its paragraph", image, "start", typed + image],
    ["typed after it, beside other text", `Look ${image}`, "end", `Look ${image}${typed}`],
    ["typed after it inside a link", `[${image}](https://example.com/page)`, "end", image + typed],
  ] as const)("%s: the typed text is the user's own, not Markdown", (_name, markdown, where, expected) => {
    editor = createTestEditor(markdownToDocument(`# T\n\n${markdown}\n`).doc);
    const e = editor;
    const start = paragraphStart(e);
    const end = start + e.state.doc.resolve(start).parent.content.size;
    setCaret(e, where === "end" ? end : start);
    typeText(e, typed);
    // Typed as text, it is escaped on export and reads back as the same characters, not a link.
    const back = reimported(e);
    expect(back.text).toBe(expected);
    expect(back.hrefs).not.toContain("z");
    // The image's own text still exports as the image.
    expect(serializeJsonToMarkdown(e.getJSON())).toContain(image);
  });

  test("text typed inside it stays part of it", () => {
    editor = createTestEditor(markdownToDocument(`# T\n\n${image}\n`).doc);
    const e = editor;
    setCaret(e, paragraphStart(e) + "![remote".length);
    typeText(e, "d");
    expect(serializeJsonToMarkdown(e.getJSON())).toContain("![remoted](https://example.com/a.png)");
  });
});

describe("an image kept as its Markdown text, in content the host puts in place", () => {
  const image = "![remote](https://example.com/a.png)";
  test.each([
    ["shown again as it was", (shown: Editor) => shown.getJSON()],
    ["changed elsewhere (a save in another window)", (_shown: Editor) => markdownToDocument(`# T\n\nchanged ${image}\n`).doc],
  ])("%s: still exports as the image", async (_name, next) => {
    const { createPageEditorHandle } = await import("../component/editorHandle");
    const { createEditorSession } = await import("../component/editorSession");
    editor = createTestEditor(markdownToDocument(`# T\n\n${image}\n`).doc);
    const session = createEditorSession("p");
    session.editor = editor;
    session.ready = true;
    const handle = createPageEditorHandle(session);
    expect(handle.replaceDocumentContent(next(editor), { emitUpdate: false })).toBe(true);
    const markdown = serializeJsonToMarkdown(editor.getJSON());
    expect(markdown).toContain(image);
    expect(markdown).not.toContain("\\[");
  });
});
