import { Extension, textInputRule } from "@tiptap/core";

/** Typed arrows become arrow characters; Backspace right after brings the typed text back. */
export const arrowReplacement = Extension.create({
  name: "arrowReplacement",

  addInputRules() {
    return [
      textInputRule({ find: /->$/, replace: "\u2192" }),
      textInputRule({ find: /=>$/, replace: "\u21d2" }),
      textInputRule({ find: /<-$/, replace: "\u2190" }),
    ];
  },
});
