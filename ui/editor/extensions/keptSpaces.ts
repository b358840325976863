// WebKit lays out text whose spaces are kept about three times slower than text whose spaces
// collapse (a hundred paragraphs 25 against 8 ms, ten thousand 3 against 0.8 s). Most text blocks
// read the same either way, and the stylesheet lets those collapse theirs (editor.css). These
// plugins mark the blocks that must keep them: the one being typed in (the editing engine turns a
// typed space into a no-break space where spaces collapse), and any whose spaces would show
// otherwise: a run of two, one at either end, a tab or a line break.
import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { changeMap, documentChange } from "./documentChange";

export const KEEPS_SPACES_CLASS = "keeps-spaces";

const SHOWS_OTHERWISE = /^[ \t\n\r\f]|[ \t\n\r\f]$|[ \t\n\r\f]{2}|[\t\n\r\f]/;

/** Whether a block's text (each inline leaf a line break) would read otherwise with its spaces collapsed. */
export function spacesShowOtherwise(text: string): boolean {
  return SHOWS_OTHERWISE.test(text);
}

function keepsSpaces(block: ProseMirrorNode): boolean {
  return spacesShowOtherwise(block.textBetween(0, block.content.size, undefined, "\n"));
}

const mark = (pos: number, block: ProseMirrorNode) => Decoration.node(pos, pos + block.nodeSize, { class: KEEPS_SPACES_CLASS });

function markedBetween(doc: ProseMirrorNode, from: number, to: number): Decoration[] {
  const found: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (!node.isTextblock) return true;
    if (pos >= from && pos + node.nodeSize <= to && keepsSpaces(node)) found.push(mark(pos, node));
    return false;
  });
  return found;
}

/** The top-level blocks' span around `[from, to]`. */
function topLevelSpan(doc: ProseMirrorNode, from: number, to: number): [number, number] {
  const $from = doc.resolve(from);
  const $to = doc.resolve(to);
  return [$from.depth > 0 ? $from.before(1) : from, $to.depth > 0 ? $to.after(1) : to];
}

/** The blocks whose text needs its spaces, from those of the document before: only what an edit touched is read again. */
export function updateMarkedBlocks(previous: DecorationSet, before: ProseMirrorNode, doc: ProseMirrorNode): DecorationSet {
  const change = documentChange(before, doc);
  if (!change) return previous;
  const mapped = previous.map(changeMap(change), doc);
  const [from, to] = topLevelSpan(doc, Math.max(0, change.start - 1), Math.min(doc.content.size, change.endAfter + 1));
  const stale = mapped.find(from, to).filter((decoration) => decoration.from >= from && decoration.to <= to);
  return mapped.remove(stale).add(doc, markedBetween(doc, from, to));
}

interface TypedIn {
  pos: number;
  set: DecorationSet;
}

/** The text block the selection starts in, where typed text goes; none for other selections. */
function typedInPos(state: EditorState): number | null {
  const { $from, $to } = state.selection;
  return $from.parent.isTextblock && $from.sameParent($to) ? $from.before() : null;
}

function typedIn(state: EditorState, previous: TypedIn | null, tr: Transaction | null): TypedIn | null {
  const pos = typedInPos(state);
  if (pos === null) return null;
  // Typing stays in one block: its mark moves with the edit instead of being built again.
  if (previous && tr) {
    const set = previous.set.map(tr.mapping, state.doc);
    const [kept] = set.find();
    const block = state.doc.nodeAt(pos);
    if (kept && block && kept.from === pos && kept.to === pos + block.nodeSize) return { pos, set };
  }
  const block = state.doc.nodeAt(pos);
  return block ? { pos, set: DecorationSet.create(state.doc, [mark(pos, block)]) } : null;
}

/** The blocks of the whole document whose text needs its spaces. */
export function keptSpacesDecorationSet(doc: ProseMirrorNode): DecorationSet {
  return DecorationSet.create(doc, markedBetween(doc, 0, doc.content.size));
}

const markedKey = new PluginKey<DecorationSet>("keptSpaces");
const typedInKey = new PluginKey<TypedIn | null>("typedInSpaces");

export const keptSpaces = Extension.create({
  name: "keptSpaces",

  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: markedKey,
        state: {
          init: (_config, state) => keptSpacesDecorationSet(state.doc),
          apply: (tr, previous) => (tr.docChanged ? updateMarkedBlocks(previous, tr.before, tr.doc) : previous),
        },
        props: {
          decorations(state) {
            return this.getState(state);
          },
        },
      }),
      new Plugin<TypedIn | null>({
        key: typedInKey,
        state: {
          init: (_config, state) => typedIn(state, null, null),
          apply: (tr, previous, _old, state) => (tr.docChanged || tr.selectionSet ? typedIn(state, previous, tr) : previous),
        },
        props: {
          decorations(state) {
            return this.getState(state)?.set ?? DecorationSet.empty;
          },
        },
      }),
    ];
  },
});
