import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { PageEditorHandle } from "../../editor";
import { ask } from "../../shell/dialogs";
import { emit, listen } from "../../shell/events";
import { invoke } from "../../shell/invoke";
import { closeWindow, currentWindowLabel, destroyWindow, onCloseRequested } from "../../shell/window";
import type { PageFile, ReadPageResponse, WritePageResponse } from "../pageRecords";
import { AUTOSAVE_DELAY_MS } from "../settings/constants";
import { sanitizePageForWrite } from "../controller/sanitizePage";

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
  /** The editor changed the page; called by the window's content handler. */
  noteEdit: () => void;
}

export const DISCARD_QUESTION = "This note could not be saved. Close the window without saving?";

/**
 * Saves an editor window's page by itself, one write at a time, and keeps it in step with the
 * other windows: their saves (reload, or a banner when this one has changes), trashing
 * (read-only) and the window's close (saved first).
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

  const saving = useRef(false);
  const editedDuringWrite = useRef(false);
  const closeAfterSave = useRef(false);
  const alive = useRef(true);
  const label = useRef(currentWindowLabel());

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const letWindowGo = useCallback(() => {
    void destroyWindow().catch(() => undefined);
  }, []);

  const saveNow = useCallback(async (): Promise<boolean> => {
    const toWrite = page.current;
    if (!toWrite) return false;
    if (saving.current) {
      editedDuringWrite.current = true;
      return false;
    }
    saving.current = true;
    editedDuringWrite.current = false;
    let ok = false;
    try {
      const answer = await invoke<WritePageResponse>("write_page", {
        req: { page: sanitizePageForWrite(toWrite), expectedEtag: etag.current },
      });
      ok = true;
      etag.current = answer.etag;
      setEtag(answer.etag);
      if (page.current?.id === toWrite.id) {
        page.current = { ...page.current, updatedAt: answer.updatedAt };
        setPage(page.current);
      }
      if (!editedDuringWrite.current) {
        dirty.current = false;
        setIsDirty(false);
      }
      void emit("page-saved", { pageId: toWrite.id, etag: answer.etag, sourceWindowLabel: label.current }).catch(
        () => undefined,
      );
    } catch {
      // The page stays dirty; nothing is reported.
    }
    saving.current = false;
    if (ok && editedDuringWrite.current) setTimeout(() => alive.current && void saveNow(), AUTOSAVE_DELAY_MS);
    if (closeAfterSave.current) {
      closeAfterSave.current = false;
      if (ok) {
        // Checked anew: edits made during the write are saved before the window goes.
        setTimeout(() => void closeWindow().catch(() => undefined), 0);
      } else if (alive.current) {
        // Without this the window could never close while its writes fail (a conflict, or
        // a file gone): the user chooses between keeping it open and losing the changes.
        const discard = await ask(DISCARD_QUESTION, { title: "Velmor", kind: "warning", okLabel: "Close Without Saving", cancelLabel: "Keep Open" }).catch(
          () => false,
        );
        if (discard) letWindowGo();
      }
    }
    return ok;
  }, [setEtag, setIsDirty, setPage, letWindowGo]);

  const reloadFromDisk = useCallback(async () => {
    let answer: ReadPageResponse;
    try {
      answer = await invoke<ReadPageResponse>("read_page", { id: pageId });
    } catch {
      return;
    }
    if (!alive.current) return;
    page.current = answer.page;
    etag.current = answer.etag;
    dirty.current = false;
    setPage(answer.page);
    setEtag(answer.etag);
    setIsDirty(false);
    setRemoteUpdateAvailable(false);
    editorRef.current?.replaceDocumentContent(answer.page.content, { emitUpdate: false });
  }, [pageId, setPage, setEtag, setIsDirty, editorRef]);

  const noteEdit = useCallback(() => {
    if (saving.current) editedDuringWrite.current = true;
  }, []);

  // A burst of typing is written 800 ms after its first keystroke.
  useEffect(() => {
    if (!input.isDirty || isTrashed) return;
    const timer = setTimeout(() => void saveNow(), AUTOSAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [input.isDirty, isTrashed, saveNow]);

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
        else void reloadFromDisk();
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
        // A trashed page can no longer be saved: its window goes at once.
        if (trashed.current || !dirty.current) return letWindowGo();
        closeAfterSave.current = true;
        if (saving.current) return;
        void saveNow().then((ok) => {
          if (!ok) closeAfterSave.current = false;
        });
      }),
    );
    return () => {
      stop = true;
      releases.splice(0).forEach((release) => release());
    };
  }, [pageId, reloadFromDisk, saveNow, letWindowGo]);

  return { remoteUpdateAvailable, isTrashed, reloadFromDisk, saveNow, noteEdit };
}
