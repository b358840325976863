import type { WorkspaceState } from "./workspaceState";

/** Leaves the workspace with no page open: nothing to save, no banner or panel about that page. */
export function clearOpenPage(ws: WorkspaceState): void {
  ws.currentPageRef.current = null;
  ws.currentPageSourceRef.current = null;
  ws.etagRef.current = null;
  ws.isDirtyRef.current = false;
  ws.unsupportedContentTypesRef.current = [];
  ws.setCurrentPage(null);
  ws.setCurrentPageSource(null);
  ws.setUnsupportedContentTypes([]);
  ws.setRemoteUpdatePending(null);
  ws.setIsApplyingRemoteUpdate(false);
  ws.setEtag(null);
  ws.setIsDirty(false);
  ws.setIsInfoOpen(false);
  ws.setInfoPage(null);
  ws.setSaveStatus("saved");
  ws.setSaveError(null);
}
