/** Node types whose `dir` follows their text. */
export const DIRECTION_TYPES = [
  "title",
  "paragraph",
  "heading",
  "blockquote",
  "listItem",
  "taskItem",
  "tableCell",
  "tableHeader",
  "figcaption",
] as const;

export type TextDirection = "rtl" | null;

// Hebrew, Arabic, Syriac, Arabic Supplement, Thaana, NKo, Arabic Extended-A and the
// Hebrew and Arabic presentation forms (the last range includes the byte-order mark).
const RIGHT_TO_LEFT_UNITS = /[\u0590-\u05ff\u0600-\u06ff\u0700-\u074f\u0750-\u077f\u0780-\u07bf\u07c0-\u07ff\u08a0-\u08ff\ufb1d-\ufb4f\ufb50-\ufdff\ufe70-\ufeff]/;

/** One right-to-left character anywhere makes the whole text right-to-left. */
export function directionOfText(text: string): TextDirection {
  return RIGHT_TO_LEFT_UNITS.test(text) ? "rtl" : null;
}
