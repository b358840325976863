// The page editor and the document helpers the rest of the interface uses.

export { PageEditor } from "./component/PageEditor";
export { PageEditorWithMenu, type PageEditorWithMenuProps } from "./component/PageEditorWithMenu";
export type {
  ContentChangeInfo,
  EditorContextMenuRequest,
  EditorSelectionRange,
  HeldSelection,
  EditorSpellContext,
  ImageInsertRecord,
  PageEditorHandle,
  PageEditorPage,
  PageEditorProps,
  PageWidth,
  PendingImageInsertion,
  PendingImageReplacement,
  ReplaceDocumentOptions,
} from "./component/types";
export { EDITOR_FONT_FAMILIES, editorFontFamily, type EditorFontFamily } from "./component/fonts";
export { FROM_SIDEBAR_RENAME } from "./component/editorHandle";

export { createEditorExtensions, TITLE_PLACEHOLDER, type EditorExtensionOptions } from "./extensions/createEditorExtensions";
export { EDITOR_COMMAND_IDS, isEditorCommandId, type EditorCommandId } from "./commands/namedCommands";
export { FROM_BLOCK_ID_SYNC } from "./extensions/blockIds";
export { FROM_SEPARATOR_NORMALIZE } from "./extensions/separatorNormalizer";
export { TABLE_ACTION_IDS, type TableActionId } from "./tables/tableActions";
export { ZOOM_CHANGED_EVENT } from "./tables/tableOverlay";
export { INSERT_IMAGE_EVENT } from "./slash/slashActions";
export { USER_DICTIONARY_KEY } from "./spellcheck/userDictionary";

export {
  collapseWhitespace,
  createEmptyDocument,
  type DocumentMark,
  type DocumentNode,
  type EditorDocument,
} from "./document/documentJson";
export { normalizeDocument } from "./document/normalizeDocument";
export {
  countDocumentWords,
  documentPlainText,
  extractDocumentTitle,
  TITLE_MAX_LENGTH,
} from "./document/documentText";
export { BLOCK_ID_TYPES, createBlockId, mendBlockIds, presentBlockId } from "./document/blockId";
export { DIRECTION_TYPES, directionOfText, type TextDirection } from "./document/direction";
export {
  FIGURE_ALIGNS,
  normalizeAlign,
  normalizeCrop,
  normalizeWidthPct,
  roundCrop,
  type CropRect,
  type CropValues,
  type FigureAlign,
} from "./document/figureValues";
export {
  listStyleFamily,
  listTypeOfFamily,
  readListMarker,
  toLetterSequence,
  toListNumber,
  toRomanNumeral,
  type ListStyleFamily,
} from "./document/listNumbering";
export { buildSearchableText, findQueryMatches, type QueryMatch, type SearchableText } from "./search/queryMatches";
