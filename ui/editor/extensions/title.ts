import { Node, mergeAttributes } from "@tiptap/core";

/** The page title: always the first block, plain text only. */
export const title = Node.create({
  name: "title",
  group: "block",
  content: "inline*",
  marks: "",
  defining: true,

  parseHTML() {
    // Above the heading's own h1 rule, so a title stays a title.
    return [{ tag: '[data-type="title"]', priority: 60 }];
  },

  renderHTML({ HTMLAttributes }) {
    return ["h1", mergeAttributes(HTMLAttributes, { "data-type": "title" }), 0];
  },
});
