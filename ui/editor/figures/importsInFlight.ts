// The image imports still running in each editor (a pasted or dropped picture being stored into
// its placeholder, or chosen or dropped files being stored for a held insertion point), so that
// leaving the page can wait for their figures before it saves: a placeholder is never written, and
// once the editor is gone its late result has nowhere to land.
import type { Editor } from "@tiptap/core";

/** How long leaving a page waits for its images; below the program's quit wait, so the save still fits. */
export const IMAGE_IMPORT_WAIT_MS = 3000;

/** Each import's give-up: it drops its placeholder or insertion point and tells the user. */
const running = new WeakMap<Editor, Map<string, () => void>>();
const idle = new WeakMap<Editor, Set<() => void>>();

function wakeWaiters(editor: Editor): void {
  const waiters = idle.get(editor);
  idle.delete(editor);
  waiters?.forEach((wake) => wake());
}

/** Records an import of `editor` under `id` until `settleImport`. */
export function beginImport(editor: Editor, id: string, abandon: () => void): void {
  let imports = running.get(editor);
  if (!imports) running.set(editor, (imports = new Map()));
  imports.set(id, abandon);
}

/**
 * The import ended (stored, failed or found nothing); answers false when the wait gave up on it
 * already, and its result must then be dropped.
 */
export function settleImport(editor: Editor, id: string): boolean {
  const imports = running.get(editor);
  if (!imports?.delete(id)) return false;
  if (imports.size === 0) wakeWaiters(editor);
  return true;
}

export function importsRunning(editor: Editor): number {
  return running.get(editor)?.size ?? 0;
}

/**
 * Waits until every import of `editor` has put its figure in place (or removed its placeholder),
 * at most `limitMs`. Those still running then are given up (their placeholders go and the user
 * is told) and the answer is false.
 */
export async function settleImageImports(editor: Editor, limitMs: number = IMAGE_IMPORT_WAIT_MS): Promise<boolean> {
  if (importsRunning(editor) === 0) return true;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let wake: () => void = () => undefined;
  const done = await new Promise<boolean>((resolve) => {
    wake = () => resolve(true);
    let waiters = idle.get(editor);
    if (!waiters) idle.set(editor, (waiters = new Set()));
    waiters.add(wake);
    timer = setTimeout(() => resolve(false), limitMs);
  });
  clearTimeout(timer);
  idle.get(editor)?.delete(wake);
  if (done) return true;
  const imports = running.get(editor);
  running.delete(editor);
  for (const abandon of imports?.values() ?? []) {
    try {
      abandon();
    } catch (error) {
      console.error("[image] giving up an import failed", error);
    }
  }
  // Another leave waiting meanwhile has nothing left to wait for.
  wakeWaiters(editor);
  return false;
}
