import type { ResolvedPos } from "@tiptap/pm/model";

/** Only this much of a long run before the caret is searched. */
export const MATCH_WINDOW = 2000;

export interface SlashMatch {
  /** Offsets in the run: the "/" and the end of the query. */
  start: number;
  end: number;
  query: string;
}

const WHITE_SPACE = /\s/;

/**
 * Finds the slash trigger in the text run that ends at the caret: the last "/" that starts
 * the run or follows a space, with a query that does not start with white space and reaches
 * the caret.
 */
export function matchSlashInRun(run: string): SlashMatch | null {
  const offset = Math.max(0, run.length - MATCH_WINDOW);
  const text = run.slice(offset);
  let slash = -1;
  for (let i = text.length - 1; i >= 0; i -= 1) {
    if (text[i] === "/" && (i === 0 || text[i - 1] === " ")) {
      slash = i;
      break;
    }
  }
  if (slash < 0) return null;
  if (slash + 1 < text.length && WHITE_SPACE.test(text[slash + 1])) return null;
  let end = text.length;
  for (let i = slash + 1; i < text.length - 1; i += 1) {
    if (WHITE_SPACE.test(text[i]) && text[i + 1] === "/") {
      end = i;
      break;
    }
  }
  // The caret sits at the end of the run; past the query's end there is no match.
  if (end !== text.length) return null;
  return { start: offset + slash, end: offset + end, query: text.slice(slash + 1, end) };
}

/** The suggestion utility's form of a match at a resolved caret position. */
export function findSlashMatch($position: ResolvedPos) {
  const before = $position.nodeBefore;
  if (!before?.isText || !before.text) return null;
  const runStart = $position.pos - before.text.length;
  const match = matchSlashInRun(before.text);
  if (!match) return null;
  return {
    range: { from: runStart + match.start, to: runStart + match.end },
    query: match.query,
    text: `/${match.query}`,
  };
}
