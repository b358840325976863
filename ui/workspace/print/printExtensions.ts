// The extension set print renders documents with: the editor's own, with the highlight's colour
// attribute on, plus the figure nodes' HTML form where the editor's set does not yet carry them.
import { Node, type AnyExtension } from "@tiptap/core";
import { createEditorExtensions } from "../../editor/extensions/createEditorExtensions";

const FIGURE_ATTRIBUTES = [
  "blockId", "assetId", "ext", "mime", "alt", "align", "widthPct", "naturalWidth", "naturalHeight",
  "cropX", "cropY", "cropW", "cropH", "src",
] as const;

/** Every attribute that is set becomes an HTML attribute of its own name (print reads them back). */
const printImageFigure = Node.create({
  name: "imageFigure",
  group: "block",
  content: "figcaption",
  isolating: true,
  addAttributes() {
    const attributes: Record<string, { default: unknown; renderHTML: (attrs: Record<string, unknown>) => Record<string, string> }> = {};
    for (const name of FIGURE_ATTRIBUTES) {
      attributes[name] = {
        default: null,
        renderHTML: (attrs) => (attrs[name] === null || attrs[name] === undefined ? {} : { [name]: String(attrs[name]) }),
      };
    }
    attributes.importId = { default: null, renderHTML: () => ({}) };
    return attributes;
  },
  renderHTML({ HTMLAttributes }) {
    return ["figure", { ...HTMLAttributes, "data-type": "imageFigure" }, 0];
  },
});

const printFigcaption = Node.create({
  name: "figcaption",
  content: "inline*",
  addAttributes() {
    return { dir: { default: null } };
  },
  renderHTML({ HTMLAttributes }) {
    return ["figcaption", HTMLAttributes, 0];
  },
});

let cached: AnyExtension[] | null = null;

export function printExtensions(): AnyExtension[] {
  if (cached) return cached;
  const editor = createEditorExtensions({ highlightMulticolor: true });
  const names = new Set(editor.map((extension) => extension.name));
  cached = [
    ...editor,
    ...(names.has("imageFigure") ? [] : [printImageFigure]),
    ...(names.has("figcaption") ? [] : [printFigcaption]),
  ];
  return cached;
}
