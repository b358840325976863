import { useCallback, useEffect, useRef, useState } from "react";
import { PageEditorWithMenu, type ContentChangeInfo, type PageEditorHandle } from "../../editor";
import { markReady } from "../../shell/events";
import { invoke } from "../../shell/invoke";
import { DRAG_REGION_ATTRIBUTE, setTitle } from "../../shell/window";
import { handleTopStripPress } from "../frame/topStripPress";
import { useThemeSync } from "../frame/useThemeSync";
import { displayableContent, findUnsupportedContentTypes, unsupportedContentMessage } from "../shared/unsupportedContent";
import { errorMessage, titleOfDocument, type PageFile, type ReadPageResponse } from "../pageRecords";
import { loadSettings, resolvePageWidth, SETTINGS_STORAGE_KEY } from "../settings/appSettings";
import { useEditorWindowImages } from "./useEditorWindowImages";
import { useEditorWindowMenu } from "./useEditorWindowMenu";
import { useEditorWindowSync } from "./useEditorWindowSync";
import "./editorWindow.css";

const EDITOR_TITLEBAR_COLOR = { light: "#ffffff", dark: "#1c1b1b" };

function showTitle(title: string): void {
  void setTitle(title === "" ? "Untitled" : title).catch(() => undefined);
}

/** One page's editor in a window of its own. */
export function EditorWindow({ pageId }: { pageId: string }) {
  const [settings, setSettings] = useState(loadSettings);
  const [page, setPage] = useState<PageFile | null>(null);
  const [etag, setEtag] = useState<string | null>(null);
  const [isDirty, setIsDirty] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const editorRef = useRef<PageEditorHandle>(null);
  const pageRef = useRef<PageFile | null>(null);
  pageRef.current = page;
  // Content the editor cannot show opens read-only and is never written back.
  const [unsupportedTypes, setUnsupportedTypes] = useState<string[]>([]);

  useThemeSync(settings.theme, false, EDITOR_TITLEBAR_COLOR);

  const sync = useEditorWindowSync({ pageId, page, setPage, etag, setEtag, isDirty, setIsDirty, editorRef });
  const { noteEdit } = sync;
  useEditorWindowMenu({ pageId, editorRef, flush: sync.flush, saveNow: sync.saveNow });
  const imageError = useEditorWindowImages(editorRef);

  // The preferences the menu changes (theme, font, width, spelling, toolbar) are stored by the
  // main window; this window follows them when they change.
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === SETTINGS_STORAGE_KEY) setSettings(loadSettings());
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);

  useEffect(() => {
    let alive = true;
    invoke<ReadPageResponse>("read_page", { id: pageId }).then(
      (answer) => {
        if (!alive) return;
        const unknown = findUnsupportedContentTypes(answer.page.content);
        setUnsupportedTypes(unknown);
        setPage(unknown.length === 0 ? answer.page : { ...answer.page, content: displayableContent(answer.page.content) });
        setEtag(answer.etag);
        showTitle(answer.page.title);
      },
      (reason) => alive && setLoadError(errorMessage(reason)),
    );
    return () => {
      alive = false;
    };
  }, [pageId]);

  // The listeners of the sync hook are registered; the host may deliver what it queued.
  useEffect(() => markReady(), []);

  const readOnly = sync.isTrashed || unsupportedTypes.length > 0;
  const onContentChange = useCallback(
    (doc: Record<string, unknown>, info: ContentChangeInfo) => {
      const before = pageRef.current;
      // The editor's report of the page it was given is not an edit: opening never writes.
      if (!before || info.origin === "load" || info.pageId !== before.id || readOnly) return;
      const title = titleOfDocument(doc, before.title);
      if (title !== before.title) showTitle(title);
      const next = { ...before, content: doc, title };
      pageRef.current = next;
      setPage(next);
      setIsDirty(true);
      noteEdit(next);
    },
    [noteEdit, readOnly],
  );

  // The element carries the editor handle, for scripts driving the window.
  const exposeHandle = useCallback((element: HTMLDivElement | null) => {
    if (element) (element as HTMLDivElement & { pageEditorHandle?: unknown }).pageEditorHandle = editorRef;
  }, []);

  if (loadError !== null) {
    return (
      <div className="editor-window">
        <div className="editor-window__banner editor-window__banner--error">Failed to load note: {loadError}</div>
      </div>
    );
  }
  if (!page) return <div className="editor-window" />;

  const pageWidth = resolvePageWidth(page, settings.defaultPageWidth);
  const drag = { [DRAG_REGION_ATTRIBUTE]: "" };
  return (
    <div className={`editor-window editor-window--page-width-${pageWidth}`} ref={exposeHandle}>
      <div className="mac-topbar mac-topbar--editor-window" {...drag} onMouseDownCapture={handleTopStripPress}>
        <div className="mac-topbar-background" aria-hidden="true" />
      </div>
      {sync.isTrashed && <div className="editor-window__banner editor-window__banner--error">This note was moved to trash.</div>}
      {imageError !== null && (
        <div className="editor-window__banner editor-window__banner--error" role="alert">
          {imageError}
        </div>
      )}
      {unsupportedTypes.length > 0 && (
        <div className="editor-window__banner editor-window__banner--warning" role="status">
          {unsupportedContentMessage(unsupportedTypes)}
        </div>
      )}
      {sync.remoteUpdateAvailable && !sync.isTrashed && (
        <div className="editor-window__banner editor-window__banner--warning">
          This note was updated in another window.
          <button type="button" onClick={() => void sync.reloadFromDisk()}>
            Reload
          </button>
        </div>
      )}
      <div className="editor-window__body">
        <PageEditorWithMenu
          key={page.id}
          ref={editorRef}
          page={page}
          etag={etag}
          readOnly={readOnly}
          spellCheck={settings.spellcheckEnabled}
          showSlashHint={settings.showSlashHint}
          showBubbleMenu={settings.showBubbleMenu}
          pageWidth={pageWidth}
          fontSize={settings.fontSize}
          fontFamily={settings.fontFamily}
          onContentChange={onContentChange}
        />
      </div>
    </div>
  );
}
