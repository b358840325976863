import { mergeAttributes } from "@tiptap/core";
import { OrderedList } from "@tiptap/extension-ordered-list";

/** The stock ordered list, rendered with its first number as `--ol-start` for the style sheet's counters. */
export const orderedList = OrderedList.extend({
  renderHTML({ HTMLAttributes }) {
    const { start, type, ...rest } = HTMLAttributes as Record<string, unknown>;
    const attrs: Record<string, unknown> = mergeAttributes(this.options.HTMLAttributes, rest, {
      style: `--ol-start:${String(start)}`,
    });
    if (start !== 1) attrs.start = start;
    if (type) attrs.type = type;
    return ["ol", attrs, 0];
  },
});
