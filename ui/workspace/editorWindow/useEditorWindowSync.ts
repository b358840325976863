import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { PageEditorHandle } from "../../editor";
import { ask } from "../../shell/dialogs";
import { emit, listen } from "../../shell/events";
import { invoke } from "../../shell/invoke";
import { closeWindow, currentWindowLabel, destroyWindow, onCloseRequested } from "../../shell/window";
import type { PageFile, ReadPageResponse, WritePageResponse } from "../pageRecords";
import { AUTOSAVE_DELAY_MS } from "../settings/constants";
import { createSaveCore, type SaveCore } from "../controller/saveCore";
import { useQuitFlush } from "../commands/useQuitFlush";

export interface EditorWindowSyncInput {
  pageId: string;
  page: PageFile | null;
  setPage: (page: PageFile) => void;
  etag: string | null;
  setEtag: (etag: string) => void;
  isDirty: boolean;
  setIsDirty: (dirty: boolean) => void;
  editorRef: RefObject<PageEditorHandle | null>;
}

export interface EditorWindowSync {
  remoteUpdateAvailable: boolean;
  isTrashed: boolean;
  reloadFromDisk: () => Promise<void>;
  saveNow: () => Promise<boolean>;
  /** Writes what is pending now and waits for it; true when the page is then saved. */
  flush: () => Promise<boolean>;
  /** The editor changed the page to `edited`; called by the window's content handler. */
  noteEdit: (edited: PageFile) => void;
}

export const DISCARD_QUESTION = "This note could not be saved. Close the window without saving?";

/**
 * Saves an editor window's page through the shared save loop, and keeps it in step with the
 * other windows: their saves (reload, or a banner when this one has changes), trashing
 * (read-only) and the window's close (saved first, once the images still being stored are in).
 */
export function useEditorWindowSync(input: EditorWindowSyncInput): EditorWindowSync {
  const { pageId, setPage, setEtag, setIsDirty, editorRef } = input;
  const [remoteUpdateAvailable, setRemoteUpdateAvailable] = useState(false);
  const [isTrashed, setIsTrashed] = useState(false);

  // Current values for use after awaits.
  const page = useRef(input.page);
  const etag = useRef(input.etag);
  const dirty = useRef(input.isDirty);
  const trashed = useRef(false);
  page.current = input.page;
  etag.current = input.etag;
  dirty.current = input.isDirty;

  const edits = useRef(0);
  const closeAfterSave = useRef(false);
  const alive = useRef(true);
  const label = useRef(currentWindowLabel());

  const letWindowGo = useCallback(() => {
    void destroyWindow().catch(() => undefined);
  }, []);

  // The setters and the discard question are read fresh by the loop, which lives as long as
  // the window.
  const settersRef = useRef({ setPage, setEtag, setIsDirty, letWindowGo });
  settersRef.current = { setPage, setEtag, setIsDirty, letWindowGo };

  // The main window's save loop, with the timer counting from the first change of a burst.
  const [core] = useState<SaveCore>(() =>
    createSaveCore(
      {
        snapshot: () => ({ page: page.current, writable: !trashed.current, dirty: dirty.current, etag: etag.current }),
        write: (toWrite, expectedEtag) => invoke<WritePageResponse>("write_page", { req: { page: toWrite, expectedEtag } }),
        beforeFlush: () => editorRef.current?.settleImageImports() ?? Promise.resolve(true),
        onWriteSuccess({ page: written, answer, changedDuringWrite }) {
          const set = settersRef.current;
          etag.current = answer.etag;
          set.setEtag(answer.etag);
          if (page.current?.id === written.id) {
            page.current = { ...page.current, updatedAt: answer.updatedAt };
            set.setPage(page.current);
          }
          if (!changedDuringWrite) {
            dirty.current = false;
            set.setIsDirty(false);
          }
          void emit("page-saved", { pageId: written.id, etag: answer.etag, sourceWindowLabel: label.current }).catch(
            () => undefined,
          );
        },
        // The page stays dirty; nothing is reported.
        onWriteFailure: () => undefined,
        onWriteSettled(ok) {
          if (!closeAfterSave.current) return;
          closeAfterSave.current = false;
          if (ok) {
            // Checked anew: edits made during the write are saved before the window goes.
            setTimeout(() => void closeWindow().catch(() => undefined), 0);
          } else if (alive.current) {
            // Without this the window could never close while its writes fail (a conflict, or
            // a file gone): the user chooses between keeping it open and losing the changes.
            void ask(DISCARD_QUESTION, { title: "Velmor", kind: "warning", okLabel: "Close Without Saving", cancelLabel: "Keep Open" })
              .catch(() => false)
              .then((discard) => discard && settersRef.current.letWindowGo());
          }
        },
      },
      AUTOSAVE_DELAY_MS,
      "first-change",
    ),
  );

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      core.clearAutosaveTimer();
    };
  }, [core]);

  const saveNow = useCallback(() => core.saveNow(), [core]);
  // Quitting writes this window's pending change first (a trashed page is never written).
  useQuitFlush(core.flush);

  // `keepEdits`: another window's save is read in; an edit made while the read was under way
  // wins over it (the banner offers the stored version), as it would had it come before the event.
  const reload = useCallback(async (keepEdits: boolean) => {
    const editsBefore = edits.current;
    let answer: ReadPageResponse;
    try {
      answer = await invoke<ReadPageResponse>("read_page", { id: pageId });
    } catch {
      return;
    }
    if (!alive.current) return;
    // The edit count also sees an edit whose dirty flag has not been rendered yet.
    if (keepEdits && (dirty.current || edits.current !== editsBefore)) {
      if (!trashed.current) setRemoteUpdateAvailable(true);
      return;
    }
    page.current = answer.page;
    etag.current = answer.etag;
    dirty.current = false;
    setPage(answer.page);
    setEtag(answer.etag);
    setIsDirty(false);
    setRemoteUpdateAvailable(false);
    editorRef.current?.replaceDocumentContent(answer.page.content, { emitUpdate: false });
  }, [pageId, setPage, setEtag, setIsDirty, editorRef]);
  const reloadFromDisk = useCallback(() => reload(false), [reload]);

  // Every edit goes through the loop: it starts the timer, or asks for a follow-up write when
  // one is in flight. The edited page is taken at once, not when it is next rendered: a close or
  // a quit that comes first must still find it and save it.
  const noteEdit = useCallback(
    (edited: PageFile) => {
      edits.current += 1;
      page.current = edited;
      dirty.current = true;
      if (!trashed.current) core.scheduleAutosave();
    },
    [core],
  );

  // A trashed page is never saved again.
  useEffect(() => {
    if (isTrashed) core.clearAutosaveTimer();
  }, [core, isTrashed]);

  useEffect(() => {
    let stop = false;
    const releases: Array<() => void> = [];
    const hold = (request: Promise<() => void>) =>
      request.then(
        (release) => (stop ? release() : releases.push(release)),
        () => undefined,
      );
    hold(
      listen<{ pageId?: unknown; sourceWindowLabel?: unknown }>("page-saved", (event) => {
        const saved = event.payload;
        if (saved?.pageId !== pageId || saved.sourceWindowLabel === label.current || trashed.current) return;
        if (dirty.current) setRemoteUpdateAvailable(true);
        else void reload(true);
      }),
    );
    hold(
      listen<{ pageId?: unknown }>("page-trashed", (event) => {
        if (event.payload?.pageId !== pageId) return;
        trashed.current = true;
        setIsTrashed(true);
        setRemoteUpdateAvailable(false);
      }),
    );
    hold(
      onCloseRequested(() => {
        // Images still being stored land in the page first (bounded), so the save below has them.
        void (editorRef.current?.settleImageImports() ?? Promise.resolve(true)).then(() => {
          if (!alive.current) return;
          // A trashed page can no longer be saved: its window goes at once.
          if (trashed.current || !dirty.current) return letWindowGo();
          closeAfterSave.current = true;
          if (core.isWriteInFlight()) return;
          void saveNow().then((ok) => {
            // Nothing was written (nothing to write): the loop never settled, so no close waits.
            if (!ok && !core.isWriteInFlight()) closeAfterSave.current = false;
          });
        });
      }),
    );
    return () => {
      stop = true;
      releases.splice(0).forEach((release) => release());
    };
  }, [pageId, reload, saveNow, letWindowGo, core, editorRef]);

  return { remoteUpdateAvailable, isTrashed, reloadFromDisk, saveNow, flush: core.flush, noteEdit };
}
