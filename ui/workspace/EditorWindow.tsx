import { useCallback, useEffect, useRef, useState } from "react";
import { PageEditor, type PageEditorHandle } from "../editor";
import { emit, listen } from "../shell/events";
import { invoke } from "../shell/invoke";
import { currentWindowLabel, setTitle } from "../shell/window";
import { errorMessage, titleOfDocument, type PageFile, type ReadPageResponse, type WritePageResponse } from "./pageRecords";

const AUTOSAVE_DELAY_MS = 800;

function showTitle(title: string): void {
  void setTitle(title === "" ? "Untitled" : title).catch(() => undefined);
}

/** One page's editor in a window of its own: it loads the page, saves it by itself and tells the
 * other windows about each save. */
export function EditorWindow({ pageId }: { pageId: string }) {
  const [page, setPage] = useState<PageFile | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [isDirty, setIsDirty] = useState(false);
  const editorRef = useRef<PageEditorHandle>(null);
  const current = useRef({ page: null as PageFile | null, etag: null as string | null, dirty: false });
  const saving = useRef(false);
  const editedDuringWrite = useRef(false);
  const [etag, setEtag] = useState<string | null>(null);
  const [isTrashed, setIsTrashed] = useState(false);
  // The editor reports its document once as it mounts; that is not an edit. The report comes
  // in the same turn as the mount, so the window listens for edits from the next turn on.
  const applyingLoadedPage = useRef(true);

  useEffect(() => {
    let release: (() => void) | undefined;
    let alive = true;
    listen<{ pageId?: string }>("page-trashed", (event) => {
      if (event.payload?.pageId === pageId) setIsTrashed(true);
    }).then(
      (r) => (alive ? (release = r) : r()),
      () => undefined,
    );
    return () => {
      alive = false;
      release?.();
    };
  }, [pageId]);

  useEffect(() => {
    let alive = true;
    invoke<ReadPageResponse>("read_page", { id: pageId }).then(
      (answer) => {
        if (!alive) return;
        current.current = { page: answer.page, etag: answer.etag, dirty: false };
        setPage(answer.page);
        setEtag(answer.etag);
        showTitle(answer.page.title);
        setTimeout(() => (applyingLoadedPage.current = false), 0);
      },
      (reason) => alive && setLoadError(errorMessage(reason)),
    );
    return () => {
      alive = false;
    };
  }, [pageId]);

  const saveNow = useCallback(async (): Promise<boolean> => {
    const pageToWrite = current.current.page;
    if (!pageToWrite) return false;
    if (saving.current) {
      editedDuringWrite.current = true;
      return false;
    }
    saving.current = true;
    editedDuringWrite.current = false;
    let ok = false;
    try {
      const answer = await invoke<WritePageResponse>("write_page", {
        req: { page: pageToWrite, expectedEtag: current.current.etag },
      });
      ok = true;
      current.current.etag = answer.etag;
      setEtag(answer.etag);
      if (current.current.page?.id === pageToWrite.id) {
        current.current.page = { ...current.current.page, updatedAt: answer.updatedAt };
      }
      if (!editedDuringWrite.current) {
        current.current.dirty = false;
        setIsDirty(false);
      }
      void emit("page-saved", { pageId: pageToWrite.id, etag: answer.etag, sourceWindowLabel: currentWindowLabel() }).catch(
        () => undefined,
      );
    } catch {
      // The page stays dirty; nothing is reported.
    } finally {
      saving.current = false;
      if (ok && editedDuringWrite.current) setTimeout(() => void saveNow(), AUTOSAVE_DELAY_MS);
    }
    return ok;
  }, []);

  // A burst of typing is written once, 800 ms after it began.
  useEffect(() => {
    if (!isDirty || isTrashed) return;
    const timer = setTimeout(() => void saveNow(), AUTOSAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isDirty, isTrashed, saveNow]);

  const onContentChange = useCallback((doc: Record<string, unknown>) => {
    const before = current.current.page;
    if (!before) return;
    if (applyingLoadedPage.current) return;
    const title = titleOfDocument(doc, before.title);
    if (title !== before.title) showTitle(title);
    current.current.page = { ...before, content: doc, title };
    current.current.dirty = true;
    setPage(current.current.page);
    setIsDirty(true);
  }, []);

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
  return (
    <div className="editor-window editor-window--page-width-standard" ref={exposeHandle}>
      {isTrashed && <div className="editor-window__banner editor-window__banner--error">This note was moved to trash.</div>}
      <div className="editor-window__body">
        <PageEditor key={page.id} ref={editorRef} page={page} etag={etag} readOnly={isTrashed} onContentChange={onContentChange} />
      </div>
    </div>
  );
}
