import { useCallback, useRef } from "react";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError } from "../settings/backendError";
import type { FolderSummary } from "../shared/listModel";
import { NEW_FOLDER_NAME } from "./useFolderActions";
import { addToSet, type FailureReporting, type Setter } from "./types";

export interface UseMoveToFolderOptions extends FailureReporting {
  movePageToFolder: (pageId: string, folderId: string | null) => Promise<void>;
  closeRowMenu: () => void;
  setExpandedFolderIds: Setter<ReadonlySet<string>>;
  setRenamingFolderId: Setter<string | null>;
  setFolderRenameDraft: Setter<string>;
  refreshLists: () => Promise<unknown>;
}

/** The move-to submenu: into a folder, to the top level, or into a folder made for the purpose. */
export function useMoveToFolder(options: UseMoveToFolderOptions) {
  const latest = useRef(options);
  latest.current = options;
  const running = useRef(false);

  const handleMoveToFolder = useCallback(async (pageId: string, folderId: string | null) => {
    latest.current.closeRowMenu();
    await latest.current.movePageToFolder(pageId, folderId);
  }, []);

  const handleMoveToNewGroup = useCallback(async (pageId: string) => {
    if (running.current) return;
    running.current = true;
    latest.current.closeRowMenu();
    try {
      const folder = await invoke<FolderSummary>("create_folder", { name: NEW_FOLDER_NAME });
      await latest.current.refreshLists();
      await latest.current.movePageToFolder(pageId, folder.id);
      const o = latest.current;
      addToSet(o.setExpandedFolderIds, folder.id);
      // The user names the new folder at once.
      o.setFolderRenameDraft(folder.name);
      o.setRenamingFolderId(folder.id);
    } catch (reason) {
      const error = normalizeBackendError(reason);
      const o = latest.current;
      o.markVaultReconnect(error);
      o.setSaveStatus("error");
      o.setSaveError(error.message);
    } finally {
      running.current = false;
    }
  }, []);

  return { handleMoveToFolder, handleMoveToNewGroup };
}
