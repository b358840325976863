// The figure block and its caption.
import { Node } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection } from "@tiptap/pm/state";
import { copyOrCutSelectedFigure, imageFigureDropPaste } from "./figureDropPaste";
import { ImageFigureView } from "./ImageFigureView";

export const REPLACE_IMAGE_DONE_EVENT = "velmor:replace-image-done";

const CROP_DATA: Record<string, string> = { cropX: "data-crop-x", cropY: "data-crop-y", cropW: "data-crop-w", cropH: "data-crop-h" };

const FIGURE_DEFAULTS: Record<string, unknown> = {
  assetId: "",
  ext: "",
  mime: "",
  alt: "",
  align: "left",
  widthPct: 100,
  naturalWidth: null,
  naturalHeight: null,
  cropX: null,
  cropY: null,
  cropW: null,
  cropH: null,
  src: "",
  importId: null,
};

/** Attribute texts: numbers where they read as one (HTML has only text). */
function readAttribute(element: HTMLElement, name: string): unknown {
  const value = element.getAttribute(name);
  if (value === null) return FIGURE_DEFAULTS[name];
  if (typeof FIGURE_DEFAULTS[name] === "string") return value;
  const number = Number(value);
  return value.trim() !== "" && Number.isFinite(number) ? number : FIGURE_DEFAULTS[name];
}

function readCrop(element: HTMLElement, name: string): number | null {
  const value = element.getAttribute(CROP_DATA[name]);
  if (value === null || value.trim() === "") return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
}

// The figure's own attributes are written by its renderHTML in one pass (renderedFigureAttributes)
// rather than by each attribute's renderHTML: the editor merges those one object at a time for
// every figure a page opens with, for a figure view that never reads them.
function figureAttributes() {
  return Object.fromEntries(
    Object.entries(FIGURE_DEFAULTS).map(([name, value]) => [
      name,
      {
        default: value,
        parseHTML: (element: HTMLElement) => (name in CROP_DATA ? readCrop(element, name) : readAttribute(element, name)),
        rendered: false,
      },
    ]),
  );
}

/** The figure's attributes as HTML, in their declared order; the crop also where it is read back. */
function renderedFigureAttributes(attrs: Record<string, unknown>): Record<string, string> {
  const rendered: Record<string, string> = {};
  for (const name of Object.keys(FIGURE_DEFAULTS)) {
    const v = attrs[name];
    if (name === "importId" || v === null || v === undefined) continue;
    rendered[name] = String(v);
    if (name in CROP_DATA) rendered[CROP_DATA[name]] = String(v);
  }
  return rendered;
}

export const figcaption = Node.create({
  name: "figcaption",
  content: "inline*",
  marks: "_",
  parseHTML: () => [{ tag: "figcaption" }],
  renderHTML: ({ HTMLAttributes }) => ["figcaption", HTMLAttributes, 0],

  // In the editor the figure's view owns the caption element (its placeholder and its
  // emptiness live there), so the caption's text is a plain block inside it rather than a
  // second figcaption. Copies and print still take the figcaption above.
  addNodeView() {
    return ({ HTMLAttributes }) => {
      const dom = document.createElement("div");
      dom.className = "image-figure-caption-text";
      for (const [name, value] of Object.entries(HTMLAttributes)) {
        if (value !== null && value !== undefined) dom.setAttribute(name, String(value));
      }
      return { dom, contentDOM: dom };
    };
  },
});

export const imageFigure = Node.create({
  name: "imageFigure",
  group: "block",
  content: "figcaption",
  draggable: true,
  selectable: true,
  isolating: true,

  addAttributes: figureAttributes,

  parseHTML: () => [{ tag: 'figure[data-type="imageFigure"]' }],

  renderHTML: ({ node, HTMLAttributes }) => ["figure", { "data-type": "imageFigure", ...HTMLAttributes, ...renderedFigureAttributes(node.attrs) }, 0],

  addNodeView() {
    return ({ node, editor, getPos }) => new ImageFigureView(node, editor, getPos as () => number | undefined);
  },

  addKeyboardShortcuts() {
    return {
      "Mod-c": () => copyOrCutSelectedFigure(this.editor, "copy"),
      "Mod-x": () => copyOrCutSelectedFigure(this.editor, "cut"),
      // The caption never takes a line break: Enter goes on below the figure.
      Enter: () => {
        const { state, view } = this.editor;
        const { $from } = state.selection;
        if ($from.parent.type.name !== "figcaption") return false;
        const after = $from.after($from.depth - 1);
        const tr = state.tr.insert(after, state.schema.nodes.paragraph.create());
        tr.setSelection(TextSelection.create(tr.doc, after + 1)).scrollIntoView();
        view.dispatch(tr);
        return true;
      },
    };
  },

  addProseMirrorPlugins() {
    const editor = this.editor;
    const replace = new Plugin({
      key: new PluginKey("imageFigureReplace"),
      view: () => {
        const onDone = (event: Event) => {
          const detail = (event as CustomEvent).detail as { pos?: unknown; attrs?: Record<string, unknown> } | null;
          if (!detail || typeof detail.pos !== "number" || editor.isDestroyed) return;
          const node = editor.state.doc.nodeAt(detail.pos);
          if (!node || node.type.name !== "imageFigure") return;
          const attrs = { ...node.attrs, ...(detail.attrs ?? {}) };
          if (!detail.attrs || !("src" in detail.attrs)) attrs.src = "";
          editor.view.dispatch(editor.state.tr.setNodeMarkup(detail.pos, undefined, attrs));
        };
        window.addEventListener(REPLACE_IMAGE_DONE_EVENT, onDone);
        return { destroy: () => window.removeEventListener(REPLACE_IMAGE_DONE_EVENT, onDone) };
      },
    });
    const captionActive = new Plugin({
      key: new PluginKey("imageFigureCaptionActive"),
      view: (view) => {
        // The one marked figure is remembered, so a keystroke in a long page neither searches
        // the whole editor nor touches an attribute that has not changed.
        let marked: Element | null = null;
        const setMarked = (next: Element | null) => {
          if (next === marked) return;
          marked?.removeAttribute("data-caption-active");
          next?.setAttribute("data-caption-active", "true");
          marked = next;
        };
        const activeFigure = (): Element | null => {
          const root = view.dom as HTMLElement;
          const { $from, $to } = view.state.selection;
          if ($from.parent.type.name === "figcaption" && $from.sameParent($to)) {
            return (view.nodeDOM($from.before($from.depth - 1)) as Element | null) ?? null;
          }
          if (!view.hasFocus()) return null;
          const sel = window.getSelection();
          const caption = (n: globalThis.Node | null | undefined) =>
            (n instanceof Element ? n : n?.parentElement)?.closest(".image-figure-caption") ?? null;
          const a = caption(sel?.anchorNode);
          return a && a === caption(sel?.focusNode) && root.contains(a) ? a.closest(".image-figure") : null;
        };
        const mark = () => setMarked(activeFigure());
        mark();
        return { update: mark, destroy: () => setMarked(null) };
      },
    });
    return [imageFigureDropPaste(editor), replace, captionActive];
  },
});
