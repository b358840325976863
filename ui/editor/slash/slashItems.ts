import { IMAGE_FIGURES_AVAILABLE } from "../figureAvailability";

export type SlashGroup = "text" | "list" | "insert";

export type SlashItemId =
  | "text"
  | "h1"
  | "h2"
  | "h3"
  | "bulleted"
  | "numbered"
  | "lettered"
  | "roman"
  | "todo"
  | "quote"
  | "divider"
  | "table"
  | "image";

export interface SlashItem {
  id: SlashItemId;
  label: string;
  symbol: string;
  group: SlashGroup;
  aliases: readonly string[];
}

export const SLASH_ITEMS: readonly SlashItem[] = [
  { id: "text", label: "Text", symbol: "Aa", group: "text", aliases: ["text", "paragraph"] },
  { id: "h1", label: "Heading 1", symbol: "H1", group: "text", aliases: ["h1", "heading1", "heading 1"] },
  { id: "h2", label: "Heading 2", symbol: "H2", group: "text", aliases: ["h2", "heading2", "heading 2"] },
  { id: "h3", label: "Heading 3", symbol: "H3", group: "text", aliases: ["h3", "heading3", "heading 3"] },
  {
    id: "bulleted",
    label: "Bulleted list",
    symbol: "•",
    group: "list",
    aliases: ["bulleted", "bullet", "bulleted list", "bullet list", "unordered list"],
  },
  { id: "numbered", label: "Numbered list", symbol: "1.", group: "list", aliases: ["numbered", "numbered list"] },
  {
    id: "lettered",
    label: "Lettered list",
    symbol: "a.",
    group: "list",
    aliases: ["lettered", "lettered list", "alphabetic list", "alpha list"],
  },
  { id: "roman", label: "Roman list", symbol: "i.", group: "list", aliases: ["roman", "roman list"] },
  {
    id: "todo",
    label: "To-do list",
    symbol: "☑",
    group: "list",
    aliases: ["todo", "to-do", "todo list", "to-do list", "checklist"],
  },
  { id: "quote", label: "Quote", symbol: "❝", group: "insert", aliases: ["quote", "blockquote"] },
  { id: "divider", label: "Divider", symbol: "—", group: "insert", aliases: ["divider", "separator", "line", "hr"] },
  { id: "table", label: "Table", symbol: "⊞", group: "insert", aliases: ["table"] },
  { id: "image", label: "Image", symbol: "Img", group: "insert", aliases: ["image", "img", "picture", "photo", "figure"] },
];

/** Trimmed, lower-cased, and only a–z and 0–9 kept. */
export function normalizeSlashText(text: string): string {
  return text.trim().toLowerCase().replace(/[^a-z0-9]/g, "");
}

/**
 * The items some alias of which starts with the query, in menu order; every item for an empty
 * query. The image item is offered only once image figures can be inserted.
 */
export function filterSlashItems(query: string, withImage: boolean = IMAGE_FIGURES_AVAILABLE): SlashItem[] {
  const needle = normalizeSlashText(query);
  const offered = withImage ? SLASH_ITEMS : SLASH_ITEMS.filter((item) => item.id !== "image");
  if (needle === "") return [...offered];
  return offered.filter((item) => item.aliases.some((alias) => normalizeSlashText(alias).startsWith(needle)));
}
