import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import type { EditorSpellContext } from "../component/types";
import { dictionaryAttemptFinished, isWordCorrect, loadDictionary, spellGeneration, suggestionsFor } from "./spellDictionary";
import { findSpellWords } from "./spellWords";

export const spellcheckKey = new PluginKey<DecorationSet>("spellcheckPlugin");
export const SPELL_ERROR_CLASS = "spell-error";
const RECHECK_DELAY_MS = 200;
/** Work per slice of idle time, so a keystroke never waits behind a whole-page check. */
const SLICE_BUDGET_MS = 8;
const INLINE_LEAF_TEXT = "\ufffc";

export interface SpellcheckStorage {
  enabled: boolean;
  recheckNeeded: boolean;
}

// Marks our decorations so lookups find only misspellings.
const SPELL_MARKER = { spellcheck: true };

/** Misspelt words of one text block, as offsets from the block's content start. */
type BlockErrors = Array<[number, number]>;

const blockCache = new WeakMap<ProseMirrorNode, { generation: number; errors: BlockErrors }>();

export function blockErrors(block: ProseMirrorNode): BlockErrors {
  const generation = spellGeneration();
  const cached = blockCache.get(block);
  if (cached && cached.generation === generation) return cached.errors;
  const text = block.textBetween(0, block.content.size, undefined, INLINE_LEAF_TEXT);
  const errors: BlockErrors = [];
  for (const { word, start, end } of findSpellWords(text)) {
    if (!isWordCorrect(word)) errors.push([start, end]);
  }
  blockCache.set(block, { generation, errors });
  return errors;
}

/** The text blocks that are checked: everything but the title, containers entered. */
export function checkedTextBlocks(doc: ProseMirrorNode): Array<{ node: ProseMirrorNode; pos: number }> {
  const blocks: Array<{ node: ProseMirrorNode; pos: number }> = [];
  doc.forEach((node, offset) => {
    if (node.type.name === "title") return;
    if (node.isTextblock) {
      blocks.push({ node, pos: offset });
      return;
    }
    node.descendants((child, pos) => {
      if (child.isTextblock) {
        blocks.push({ node: child, pos: offset + 1 + pos });
        return false;
      }
      return true;
    });
  });
  return blocks;
}

/** Every misspelt word of the document as decorations, at once (tests, small documents). */
export function spellDecorations(doc: ProseMirrorNode): DecorationSet {
  const decorations: Decoration[] = [];
  for (const { node, pos } of checkedTextBlocks(doc)) {
    for (const [from, to] of blockErrors(node)) {
      decorations.push(Decoration.inline(pos + 1 + from, pos + 1 + to, { class: SPELL_ERROR_CLASS }, SPELL_MARKER));
    }
  }
  return DecorationSet.create(doc, decorations);
}

/** The misspelt word whose decoration touches the position, with at most five suggestions. */
export function spellContextAt(state: EditorState, pos: number): EditorSpellContext | null {
  const set = spellcheckKey.getState(state);
  if (!set) return null;
  const found = set.find(pos, pos, (spec) => spec.spellcheck === true).find((decoration) => decoration.to > decoration.from);
  if (!found) return null;
  const word = state.doc.textBetween(found.from, found.to);
  return { word, from: found.from, to: found.to, suggestions: suggestionsFor(word) };
}

// Without idle callbacks (this web view has none) a slice is a task whose time runs out after
// its budget: a deadline that never ran out made a whole-page check one long task.
const idle = (work: (deadline: { timeRemaining(): number }) => void): number =>
  typeof window.requestIdleCallback === "function"
    ? window.requestIdleCallback(work, { timeout: 500 })
    : window.setTimeout(() => {
        const started = performance.now();
        work({ timeRemaining: () => Math.max(0, SLICE_BUDGET_MS - (performance.now() - started)) });
      }, 0);
const cancelIdle = (handle: number) =>
  typeof window.cancelIdleCallback === "function" ? window.cancelIdleCallback(handle) : window.clearTimeout(handle);

/** Each whole-document check shows in the performance timeline (for the benchmark and profiling). */
function recordCheck(start: number): void {
  try {
    performance.measure("velmor:spellcheck", { start, end: performance.now() });
  } catch {
    // No timeline here; nothing lost.
  }
}

function sameDecorations(set: DecorationSet, decorations: Decoration[]): boolean {
  const existing = set.find();
  if (existing.length !== decorations.length) return false;
  existing.sort((a, b) => a.from - b.from || a.to - b.to);
  return existing.every((decoration, index) => decoration.from === decorations[index].from && decoration.to === decorations[index].to);
}

/** Runs checks 200 ms after the last request, in slices of idle time, and stores the result at once. */
class SpellScheduler {
  private timer = 0;
  private slice = 0;
  private destroyed = false;

  constructor(
    private readonly view: EditorView,
    private readonly storage: SpellcheckStorage,
  ) {}

  request(): void {
    window.clearTimeout(this.timer);
    cancelIdle(this.slice);
    this.timer = window.setTimeout(() => this.run(), RECHECK_DELAY_MS);
  }

  private run(): void {
    const { view } = this;
    if (this.destroyed) return;
    if (!dictionaryAttemptFinished() || !this.storage.enabled) {
      this.store(DecorationSet.empty);
      return;
    }
    const doc = view.state.doc;
    const blocks = checkedTextBlocks(doc);
    const decorations: Decoration[] = [];
    const runStarted = performance.now();
    let index = 0;
    const step = (deadline: { timeRemaining(): number }) => {
      if (this.destroyed) return;
      // The document moved on: a newer request is already waiting.
      if (view.state.doc !== doc) return;
      const started = performance.now();
      while (index < blocks.length) {
        const { node, pos } = blocks[index];
        for (const [from, to] of blockErrors(node)) {
          decorations.push(Decoration.inline(pos + 1 + from, pos + 1 + to, { class: SPELL_ERROR_CLASS }, SPELL_MARKER));
        }
        index += 1;
        if (performance.now() - started > SLICE_BUDGET_MS && deadline.timeRemaining() < 1) break;
      }
      if (index < blocks.length) {
        this.slice = idle(step);
        return;
      }
      recordCheck(runStarted);
      // Usually the marks moved along with the edit are already right; storing an equal set
      // would only make the view compare every decoration again.
      const current = spellcheckKey.getState(view.state);
      if (current && sameDecorations(current, decorations)) return;
      this.store(DecorationSet.create(doc, decorations));
    };
    this.slice = idle(step);
  }

  private store(set: DecorationSet): void {
    const { view } = this;
    if (this.destroyed) return;
    const current = spellcheckKey.getState(view.state);
    if (current === DecorationSet.empty && set === DecorationSet.empty) return;
    view.dispatch(view.state.tr.setMeta(spellcheckKey, set).setMeta("addToHistory", false));
  }

  clearNow(): void {
    window.clearTimeout(this.timer);
    cancelIdle(this.slice);
    this.store(DecorationSet.empty);
  }

  destroy(): void {
    this.destroyed = true;
    window.clearTimeout(this.timer);
    cancelIdle(this.slice);
  }
}

/** Marks misspelt words with a dotted underline; the context menu offers corrections. */
export const spellcheckPlugin = Extension.create<Record<string, never>, SpellcheckStorage>({
  name: "spellcheckPlugin",

  addStorage() {
    return { enabled: false, recheckNeeded: false };
  },

  addProseMirrorPlugins() {
    const storage = this.storage;
    return [
      new Plugin<DecorationSet>({
        key: spellcheckKey,
        state: {
          init: () => DecorationSet.empty,
          apply(tr, previous) {
            const stored = tr.getMeta(spellcheckKey) as DecorationSet | undefined;
            if (stored) return stored;
            return tr.docChanged ? previous.map(tr.mapping, tr.doc) : previous;
          },
        },
        props: {
          decorations(state) {
            return spellcheckKey.getState(state);
          },
        },
        view(view) {
          const scheduler = new SpellScheduler(view, storage);
          let alive = true;
          void loadDictionary().then(() => {
            if (alive && storage.enabled) scheduler.request();
          });
          return {
            update(updated, previousState) {
              if (!storage.enabled) {
                if (spellcheckKey.getState(updated.state) !== DecorationSet.empty) queueMicrotask(() => scheduler.clearNow());
                return;
              }
              if (updated.state.doc !== previousState.doc) scheduler.request();
              else if (storage.recheckNeeded) {
                storage.recheckNeeded = false;
                scheduler.request();
              }
            },
            destroy() {
              alive = false;
              scheduler.destroy();
            },
          };
        },
      }),
    ];
  },
});
