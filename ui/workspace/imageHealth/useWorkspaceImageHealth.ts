// The image health region's wiring: the image health flow over the main window's page session.
// AppRoot hands it to the menus (the sidebar menu's "Image health…" starts a scan) and the dialogs.
import type { BackendError } from "../settings/backendError";
import type { SaveCore } from "../controller/saveCore";
import type { PageSession } from "../controller/usePageSession";
import type { WorkspaceState } from "../controller/workspaceState";
import type { ImageHealthFlow } from "../dialogs/ImageHealthModal";
import { useImageHealth } from "./useImageHealth";

export interface WorkspaceImageHealthDeps {
  ws: WorkspaceState;
  core: SaveCore;
  session: PageSession;
  markVaultReconnect: (error: BackendError) => void;
  refreshLists: () => Promise<unknown>;
}

/** The image-health flow over the main window's page session. */
export function useWorkspaceImageHealth({ ws, core, session, markVaultReconnect, refreshLists }: WorkspaceImageHealthDeps): ImageHealthFlow {
  return useImageHealth({
    hasVault: ws.vaultRoot !== null,
    markVaultReconnect,
    openActivePageId: () =>
      ws.currentPageSourceRef.current === "active" && ws.currentPageRef.current ? ws.currentPageRef.current.id : null,
    isOpenPageDirty: () => ws.isDirtyRef.current,
    saveNow: () => core.saveNow(true),
    loadActivePageById: session.loadActivePageById,
    refreshLists,
  });
}
