import { useCallback, useRef, useState } from "react";
import { invoke } from "../../shell/invoke";
import { SIDEBAR_REFLOW_MS } from "../settings/constants";
import { normalizeBackendError } from "../settings/backendError";
import { startDelayedBusyFlag } from "../shared/busyFlag";
import { readCssDurationMs } from "../shared/cssDuration";
import type { FolderSummary } from "../shared/listModel";
import { cleanName } from "./pageNames";
import { addToSet, removeFromSet, type FailureReporting, type Setter } from "./types";

export const NEW_FOLDER_NAME = "New folder";

export interface UseFolderActionsOptions extends FailureReporting {
  hasVault: boolean;
  isVaultModalOpen: boolean;
  folders: readonly FolderSummary[];
  setFolders: Setter<FolderSummary[]>;
  isCreatingFolder: boolean;
  setIsCreatingFolder: Setter<boolean>;
  folderDraftName: string;
  setFolderDraftName: Setter<string>;
  renamingFolderId: string | null;
  setRenamingFolderId: Setter<string | null>;
  folderRenameDraft: string;
  setFolderRenameDraft: Setter<string>;
  setExpandedFolderIds: Setter<ReadonlySet<string>>;
  setExpandedTrashFolderIds: Setter<ReadonlySet<string>>;
  closeRowMenu: () => void;
  refreshLists: () => Promise<unknown>;
}

/** The new-folder row, folder rename, and expanding and collapsing folders. */
export function useFolderActions(options: UseFolderActionsOptions) {
  const latest = useRef(options);
  latest.current = options;
  const running = useRef(false);
  const [isFolderMutating, setIsFolderMutating] = useState(false);

  const fail = (reason: unknown) => {
    const error = normalizeBackendError(reason);
    const o = latest.current;
    o.markVaultReconnect(error);
    o.setSaveStatus("error");
    o.setSaveError(error.message);
  };

  const guarded = async (work: () => Promise<void>) => {
    running.current = true;
    const stop = startDelayedBusyFlag(setIsFolderMutating);
    try {
      await work();
    } finally {
      running.current = false;
      stop();
    }
  };

  const startCreateFolder = useCallback(() => {
    const o = latest.current;
    if (!o.hasVault || o.isVaultModalOpen || running.current) return;
    o.closeRowMenu();
    o.setFolderDraftName(NEW_FOLDER_NAME);
    o.setIsCreatingFolder(true);
  }, []);

  const cancelCreateFolder = useCallback(() => {
    latest.current.setIsCreatingFolder(false);
    latest.current.setFolderDraftName(NEW_FOLDER_NAME);
  }, []);

  const commitCreateFolder = useCallback(async () => {
    if (running.current || !latest.current.isCreatingFolder) return;
    const name = cleanName(latest.current.folderDraftName);
    if (!name) {
      cancelCreateFolder();
      return;
    }
    await guarded(async () => {
      try {
        const folder = await invoke<FolderSummary>("create_folder", { name });
        await latest.current.refreshLists();
        cancelCreateFolder();
        // Opened once the row has taken its place in the list.
        const reflow = readCssDurationMs("--sidebar-motion-reflow-ms", SIDEBAR_REFLOW_MS);
        window.setTimeout(() => addToSet(latest.current.setExpandedFolderIds, folder.id), reflow);
      } catch (reason) {
        fail(reason);
      }
    });
  }, [cancelCreateFolder]);

  const startRenameFolder = useCallback((folderId: string) => {
    const o = latest.current;
    if (running.current) return;
    const folder = o.folders.find((f) => f.id === folderId);
    if (!folder) return;
    o.setFolderRenameDraft(folder.name);
    o.setRenamingFolderId(folderId);
  }, []);

  const cancelRenameFolder = useCallback(() => {
    latest.current.setRenamingFolderId(null);
    latest.current.setFolderRenameDraft("");
  }, []);

  const commitRenameFolder = useCallback(async () => {
    const o = latest.current;
    const folderId = o.renamingFolderId;
    if (running.current || !folderId) return;
    const name = cleanName(o.folderRenameDraft);
    const folder = o.folders.find((f) => f.id === folderId);
    if (!name || !folder || name === folder.name) {
      cancelRenameFolder();
      return;
    }
    await guarded(async () => {
      try {
        await invoke("rename_folder", { id: folderId, name });
        latest.current.setFolders((prev) => prev.map((f) => (f.id === folderId ? { ...f, name } : f)));
        cancelRenameFolder();
        await latest.current.refreshLists();
      } catch (reason) {
        cancelRenameFolder();
        fail(reason);
      }
    });
  }, [cancelRenameFolder]);

  const toggleActiveFolder = useCallback((folderId: string) => {
    latest.current.setExpandedFolderIds((prev) => {
      const next = new Set(prev);
      if (!next.delete(folderId)) next.add(folderId);
      return next;
    });
  }, []);

  const toggleTrashFolder = useCallback((folderId: string) => {
    latest.current.setExpandedTrashFolderIds((prev) => {
      const next = new Set(prev);
      if (!next.delete(folderId)) next.add(folderId);
      return next;
    });
  }, []);

  return {
    isFolderMutating,
    startCreateFolder,
    cancelCreateFolder,
    commitCreateFolder,
    startRenameFolder,
    cancelRenameFolder,
    commitRenameFolder,
    toggleActiveFolder,
    toggleTrashFolder,
    removeExpandedFolder: (id: string) => removeFromSet(latest.current.setExpandedFolderIds, id),
  };
}
