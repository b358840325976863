import type { MutableRefObject } from "react";
import type { QueryMatch } from "../search/queryMatches";
import type { EditorFontFamily } from "./fonts";

export type PageWidth = "narrow" | "standard" | "wide" | "full";

/** What the editor reads of a page: its id, and its content once when it is created. */
export interface PageEditorPage {
  id: string;
  content?: unknown;
}

/** The misspelt word under the pointer. */
export interface EditorSpellContext {
  word: string;
  from: number;
  to: number;
  suggestions: string[];
}

export interface EditorContextMenuRequest {
  x: number;
  y: number;
  hasSelection: boolean;
  readOnly: boolean;
  inTable: boolean;
  imageFigurePos: number | null;
  imageFigureCropped: boolean;
  insertionFallback: "selection" | "document-end";
  spellContext: EditorSpellContext | null;
}

/** Why the editor reports its document. */
export interface ContentChangeInfo {
  /** "load": the document the editor was given, reported once it can be edited (at mount, or on
   * becoming editable); not the user's change. "edit": a change to the document. */
  origin: "load" | "edit";
  /** The page this editor was given: the document is that page's and no other's. */
  pageId: string;
}

export interface PageEditorProps {
  page: PageEditorPage;
  etag?: string | null;
  readOnly?: boolean;
  spellCheck?: boolean;
  showSlashHint?: boolean;
  showBubbleMenu?: boolean;
  /**
   * Called as the editor goes, once its text is out of the document and before anything that
   * replaces it is in: the host's moment to change its own layout cheaply.
   */
  onDestroyed?: () => void;
  isEditorContextMenuOpen?: boolean;
  isEditorContextMenuOpenRef?: MutableRefObject<boolean>;
  pageWidth?: PageWidth;
  fontSize?: number;
  fontFamily?: EditorFontFamily;
  onContentChange?: (doc: Record<string, unknown>, info: ContentChangeInfo) => void;
  onOpenContextMenu?: (request: EditorContextMenuRequest) => void;
}

export interface ImageInsertRecord {
  assetId: string;
  ext: string;
  mime: string;
  alt?: string;
  naturalWidth?: number | null;
  naturalHeight?: number | null;
  src?: string;
}

/** Figures to be placed where they were asked for, once their images are stored. */
export interface PendingImageInsertion {
  /** Inserts the figures at the held point; false when the editor is gone or read-only. */
  insert(records: ImageInsertRecord[]): boolean;
  /**
   * The chosen files are being stored from now on: leaving the page waits for them (bounded) as
   * for a pasted image; given up, the point is dropped and `giveUpMessage` shown.
   */
  storing(giveUpMessage: string): void;
  /** Drops the point; false when it was no longer held (placed, cancelled or given up). */
  cancel(): boolean;
}

/** The editor's selection (text, node or cells) kept through later edits. */
export interface HeldSelection {
  /** Selects it again unless the editor still holds it, and focuses the editor; false when the editor is gone. */
  restore(): boolean;
  /** Stops following the edits. */
  release(): void;
}

/** A figure whose image is to be replaced once the new one is stored. */
export interface PendingImageReplacement {
  /** Gives the figure the new attributes; false (with a message the user sees) when it is gone. */
  replace(attrs: Record<string, unknown>): boolean;
  cancel(): void;
}

export interface EditorSelectionRange {
  from: number;
  to: number;
}

export interface ReplaceDocumentOptions {
  /** Report the new content through `onContentChange` (default true). */
  emitUpdate?: boolean;
}

/**
 * What the host can do with a mounted editor. Every method answers false, null, an
 * empty text or an empty list while no editor exists; the editing ones also while it is read-only.
 */
export interface PageEditorHandle {
  getPageId(): string;
  setTitleText(text: string): void;
  replaceDocumentContent(doc: unknown, options?: ReplaceDocumentOptions): boolean;
  getSelectionRange(): EditorSelectionRange;
  /** Keeps the selection of now, to be given back after a menu took the focus; null without an editor. */
  holdSelection(): HeldSelection | null;
  hasSelection(): boolean;
  getQueryMatches(query: string, limit?: number): QueryMatch[];
  /** Reads the page's text for searching in the background, so the queries that follow answer at once. */
  prepareQueryMatches(): void;
  focusMatchRange(from: number, to: number): boolean;
  focusFirstMatch(query: string): boolean;
  getSelectedImageFigurePos(): number | null;
  focusEditor(): void;
  runCommand(id: string): boolean;
  canRunCommand(id: string): boolean;
  runTableAction(id: string): boolean;
  canRunTableAction(id: string): boolean;
  insertTextAtSelection(text: string): boolean;
  insertTextAtDocumentEnd(text: string): boolean;
  replaceRange(from: number, to: number, text: string): boolean;
  triggerSpellRecheck(): void;
  insertImageFigures(records: ImageInsertRecord[]): boolean;
  insertImageFiguresAtDocumentEnd(records: ImageInsertRecord[]): boolean;
  /**
   * Holds the figure insertion point (or the document's end) of now through later edits; null
   * when not editable. Given a point in the web view (CSS pixels, as a drop reports it), the
   * image insertion point of the document position under it instead, when there is one.
   */
  beginImageInsertion(atEnd: boolean, point?: { x: number; y: number }): PendingImageInsertion | null;
  /** Holds the figure at `pos` (found again wherever it moves) until its new image is stored; null when there is none. */
  beginImageReplacement(pos: number): PendingImageReplacement | null;
  copyOrCutImageFigureAtPos(pos: number | null, mode: "copy" | "cut"): Promise<boolean>;
  pasteImageFromClipboard(): Promise<boolean>;
  pasteImageFromClipboardAtDocumentEnd(): Promise<boolean>;
  deleteImageFigureAtPos(pos: number): boolean;
  /**
   * Waits (bounded) until the images still being stored are in their figures; false when some
   * were given up (their placeholders removed, the user told).
   */
  settleImageImports(): Promise<boolean>;
  /** Closes the editor's own context menu, when it is open. */
  closeContextMenu(): void;
}
