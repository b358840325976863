// The sync folder shown in the settings: read when the dialog opens, chosen with the folder
// dialog and stored by the native side.
import { useCallback, useEffect, useState } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { open } from "../../shell/dialogs";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError } from "../settings/backendError";

export interface SyncFolderState {
  path: string | null;
  source: "environment" | "chosen" | "none";
  choosing: boolean;
  error: string | null;
}

interface SyncFolderAnswer {
  path: string | null;
  source: "environment" | "chosen" | "none";
}

const NONE: SyncFolderState = { path: null, source: "none", choosing: false, error: null };

export function useSyncFolder(active: boolean, onChanged: () => void) {
  const [state, setState] = useState<SyncFolderState>(NONE);

  useEffect(() => {
    if (!active || !hasNativeBridge()) return;
    let alive = true;
    invoke<SyncFolderAnswer>("get_sync_folder").then(
      (answer) => alive && setState((s) => ({ ...s, path: answer.path, source: answer.source })),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [active]);

  const choose = useCallback(async () => {
    let chosen: string | string[] | null;
    try {
      chosen = await open({ title: "Choose your sync folder", directory: true, multiple: false });
    } catch {
      return;
    }
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return;
    setState((s) => ({ ...s, choosing: true, error: null }));
    try {
      const answer = await invoke<SyncFolderAnswer>("set_sync_folder", { path });
      setState({ path: answer.path, source: answer.source, choosing: false, error: null });
      onChanged();
    } catch (reason) {
      setState((s) => ({ ...s, choosing: false, error: normalizeBackendError(reason).message }));
    }
  }, [onChanged]);

  return { syncFolder: state, chooseSyncFolder: choose };
}
