import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Mapping, StepMap } from "@tiptap/pm/transform";

/** The span where two documents differ: `before[start, endBefore]` became `after[start, endAfter]`. */
export interface DocumentChange {
  start: number;
  endBefore: number;
  endAfter: number;
}

/**
 * Where `after` differs from `before`, or null when they are equal. Unchanged blocks are shared
 * between the two, so the comparison skips them by identity: finding one edited paragraph in a
 * long page costs little more than the edit itself. Everything outside the span is equal.
 */
export function documentChange(before: ProseMirrorNode, after: ProseMirrorNode): DocumentChange | null {
  if (before === after) return null;
  const start = after.content.findDiffStart(before.content);
  if (start === null) return null;
  const end = after.content.findDiffEnd(before.content);
  let endAfter = end ? end.a : after.content.size;
  let endBefore = end ? end.b : before.content.size;
  // Repeated content lets both scans run past each other; the span is widened to stay ordered.
  const overlap = Math.max(0, start - Math.min(endAfter, endBefore));
  endAfter += overlap;
  endBefore += overlap;
  return { start, endBefore, endAfter };
}

/** The change as a mapping, for moving decorations kept outside the span. */
export function changeMap(change: DocumentChange): Mapping {
  return new Mapping([new StepMap([change.start, change.endBefore - change.start, change.endAfter - change.start])]);
}
