// Names the page and folder actions give: duplicates and cleaned user input.
import { collapseWhitespace } from "../shared/names";
import { DEFAULT_TITLE } from "../settings/constants";

const NUMBER_SUFFIX = /\s*\(\d+\)$/;

/** The first "<base> (N)" no active page carries, N from 1, the base losing any number suffix. */
export function duplicateTitle(baseTitle: string, takenTitles: Iterable<string>): string {
  const base = (baseTitle || DEFAULT_TITLE).replace(NUMBER_SUFFIX, "");
  const taken = new Set(takenTitles);
  for (let n = 1; ; n++) {
    const candidate = `${base} (${n})`;
    if (!taken.has(candidate)) return candidate;
  }
}

/** The duplicate's document: the source's content under a fresh title node holding the new name. */
export function duplicateDocument(doc: unknown, title: string): unknown {
  const copy = structuredClone(doc) as { type?: string; content?: Array<{ type?: string }> };
  if (copy && Array.isArray(copy.content) && copy.content[0]?.type === "title") {
    copy.content[0] = { type: "title", content: [{ type: "text", text: title }] } as { type: string };
  }
  return copy;
}

/** What the sidebar's name fields send: blanks collapsed and trimmed. */
export const cleanName = (text: string) => collapseWhitespace(text);
