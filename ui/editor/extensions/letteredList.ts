import { Extension, InputRule, type CommandProps } from "@tiptap/core";
import type { Node as ProseMirrorNode, ResolvedPos } from "@tiptap/pm/model";
import { canJoin, findWrapping } from "@tiptap/pm/transform";
import { listStyleFamily, romanMarkerValue, toListNumber, type ListStyleFamily } from "../document/listNumbering";
import { applyListTypeAtCaret, innermostList } from "./listNesting";
import { isInTable, isInTitle } from "./structure";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    letteredList: {
      /** Toggles an ordered list numbered a, b, c. */
      toggleLetterList: () => ReturnType;
      /** Toggles an ordered list numbered i, ii, iii. */
      toggleRomanList: () => ReturnType;
    };
  }
}

const LETTERED = "a";
const ROMAN = "i";

/** Ordered lists numbered with letters or roman numerals: commands, Mod-Shift-8 and typed markers. */
export const letteredList = Extension.create({
  name: "letteredList",

  addCommands() {
    const toggleTyped =
      (type: string) =>
      ({ tr, dispatch, chain, commands }: CommandProps) => {
        const list = innermostList(tr);
        if (list && list.node.type.name === "orderedList") {
          if (listStyleFamily(list.node.attrs.type) === listStyleFamily(type)) return commands.liftListItem("listItem");
          if (dispatch) tr.setNodeMarkup(list.before, undefined, { ...list.node.attrs, type });
          return true;
        }
        return chain()
          .toggleList("orderedList", "listItem", false, { type })
          .command(({ tr: current }) => {
            applyListTypeAtCaret(current, type);
            return true;
          })
          .run();
      };
    return {
      toggleLetterList: () => toggleTyped(LETTERED),
      toggleRomanList: () => toggleTyped(ROMAN),
    };
  },

  addKeyboardShortcuts() {
    return {
      "Mod-Shift-8": () => this.editor.commands.toggleLetterList(),
    };
  },

  addInputRules() {
    return [
      new InputRule({
        find: /^([a-z]+)\.\s$/i,
        handler: ({ state, range, match }) => {
          const tr = state.tr;
          const $start = tr.doc.resolve(range.from);
          if (isInTitle(tr.doc, range.from) || isInTable($start)) return null;
          const plan = planTypedMarker(match[1].toLowerCase(), blockBefore($start));
          if (!plan) return null;
          const orderedListType = state.schema.nodes.orderedList;
          tr.delete(range.from, range.to);
          const blockRange = tr.doc.resolve(range.from).blockRange();
          const wrapping =
            blockRange && findWrapping(blockRange, orderedListType, { start: plan.start, type: plan.type });
          if (!blockRange || !wrapping) return null;
          tr.wrap(blockRange, wrapping);
          const before = tr.doc.resolve(range.from - 1).nodeBefore;
          if (plan.join && before?.type === orderedListType && canJoin(tr.doc, range.from - 1)) {
            tr.join(range.from - 1);
          }
          return undefined;
        },
      }),
    ];
  },
});

interface MarkerPlan {
  type: string;
  start: number;
  join: boolean;
}

/**
 * What a typed marker does, by the rules in order: "a" starts a lettered list, b to z
 * continue one, "i" starts a roman list, and ii to cc continue one.
 */
export function planTypedMarker(marker: string, previous: ProseMirrorNode | null): MarkerPlan | null {
  if (marker === "a") return { type: LETTERED, start: 1, join: false };
  if (/^[b-z]$/.test(marker)) {
    const position = marker.charCodeAt(0) - 96;
    if (continues(previous, "lettered", position)) return { type: LETTERED, start: position, join: true };
  }
  if (marker === "i") return { type: ROMAN, start: 1, join: false };
  const roman = romanMarkerValue(marker);
  if (roman !== null && roman >= 2 && continues(previous, "roman", roman)) {
    return { type: ROMAN, start: roman, join: true };
  }
  return null;
}

function continues(list: ProseMirrorNode | null, family: ListStyleFamily, number: number): boolean {
  return (
    list !== null &&
    list.type.name === "orderedList" &&
    listStyleFamily(list.attrs.type) === family &&
    toListNumber(list.attrs.start) + list.childCount === number
  );
}

/** The sibling right before the text block holding the position. */
function blockBefore($pos: ResolvedPos): ProseMirrorNode | null {
  if ($pos.depth < 1) return null;
  const parentDepth = $pos.depth - 1;
  const index = $pos.index(parentDepth);
  return index > 0 ? $pos.node(parentDepth).child(index - 1) : null;
}
