import type { AnyExtension } from "@tiptap/core";
import { Highlight } from "@tiptap/extension-highlight";
import { Placeholder } from "@tiptap/extension-placeholder";
import { TaskList } from "@tiptap/extension-task-list";
import { Underline } from "@tiptap/extension-underline";
import { StarterKit } from "@tiptap/starter-kit";
import { arrowReplacement } from "./arrowReplacement";
import { autoDirection } from "./autoDirection";
import { blockIds } from "./blockIds";
import { customSelection } from "./customSelection";
import { emptyBlockDecorations } from "./emptyBlockDecorations";
import { keptSpaces } from "./keptSpaces";
import { fixedTitle } from "./fixedTitle";
import { indent } from "./indent";
import { letteredList } from "./letteredList";
import { markdownImageText } from "./markdownImageText";
import { orderedList } from "./orderedList";
import { separatorNormalizer } from "./separatorNormalizer";
import { taskItem } from "./taskItem";
import { title } from "./title";
import { figcaption, imageFigure } from "../figures/figureNodes";
import { slashCommands } from "../slash/slashCommands";
import { slashHint } from "../slash/slashHint";
import { spellcheckPlugin } from "../spellcheck/spellcheckPlugin";
import { cappedTableResizing } from "../tables/cappedTableResizing";
import { tableBehavior } from "../tables/tableBehavior";
import { table, tableCell, tableHeader, tableRow } from "../tables/tableNodes";

export interface EditorExtensionOptions {
  /** Gives the highlight mark a colour attribute (print builds its HTML with it on). */
  highlightMulticolor?: boolean;
}

export const TITLE_PLACEHOLDER = "Title";

/**
 * The editor's extensions in their fixed order. Order matters: at equal priority the
 * later extension answers a key first, and the order of marks in stored text follows it.
 */
export function createEditorExtensions(options: EditorExtensionOptions = {}): AnyExtension[] {
  return [
    StarterKit.configure({
      strike: false,
      code: false,
      codeBlock: false,
      gapcursor: false,
      orderedList: false,
      // Listed on their own below, with their own settings.
      underline: false,
      heading: { levels: [1, 2, 3] },
      undoRedo: { depth: 100, newGroupDelay: 500 },
    }),
    orderedList,
    Underline,
    Highlight.configure({ multicolor: options.highlightMulticolor ?? false }),
    title,
    fixedTitle,
    emptyBlockDecorations,
    keptSpaces,
    TaskList,
    taskItem.configure({ nested: true }),
    table,
    cappedTableResizing.configure({ cellMinWidth: 80, defaultCellMinWidth: 80 }),
    tableRow,
    tableCell,
    tableHeader,
    tableBehavior,
    Placeholder.configure({
      showOnlyCurrent: false,
      placeholder: ({ node }) => (node.type.name === "title" ? TITLE_PLACEHOLDER : ""),
    }),
    slashCommands,
    slashHint,
    customSelection,
    spellcheckPlugin,
    letteredList,
    indent,
    arrowReplacement,
    markdownImageText,
    imageFigure,
    figcaption,
    autoDirection,
    blockIds,
    separatorNormalizer,
  ];
}
