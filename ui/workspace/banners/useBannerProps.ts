// The banners region's wiring: which banners show above the editor and what their buttons do.
import { useMemo, useRef } from "react";
import { sortVaultIntegrityIssues } from "../shared/documents";
import type { WorkspaceActions } from "../actions/useWorkspaceActions";
import type { WorkspaceState } from "../controller/workspaceState";
import type { GetHoverTooltipTriggerProps } from "../menus/hoverTooltip";
import { vaultIntegrityTexts, type BannerStackProps } from "./BannerStack";
import "./banners.css";

export interface BannerPropsDeps {
  ws: WorkspaceState;
  trash: WorkspaceActions["trash"];
  getHoverTooltipTriggerProps: GetHoverTooltipTriggerProps;
  /** The sync hook's answers to the conflict and remote-update banners. */
  sync?: SyncBannerActions;
}

export interface SyncBannerActions {
  handleKeepCurrentIcloudVersion: () => void;
  handleKeepOtherIcloudVersion: () => void;
  handleLoadRemoteUpdateForActiveNote: () => void;
  handleKeepEditingAfterRemoteUpdate: () => void;
}

/**
 * The banners' props, one object for as long as what they show stays the same: the stack is
 * memoised, and the editor pane re-renders on every keystroke. The actions read the newest
 * inputs when they run, so they never change.
 */
export function useBannerProps(deps: BannerPropsDeps): BannerStackProps {
  const { ws, trash, getHoverTooltipTriggerProps } = deps;
  const latest = useRef(deps);
  latest.current = deps;

  const hasVault = ws.vaultRoot !== null;
  const currentPageId = ws.currentPage?.id ?? null;
  const isViewingTrashedPage = ws.currentPageSource === "trash";
  const sortedIssues = useMemo(() => sortVaultIntegrityIssues(ws.vaultIntegrityIssues), [ws.vaultIntegrityIssues]);
  const hasVisibleVaultIntegrityWarning = hasVault && sortedIssues.length > 0 && !ws.isVaultIntegrityWarningDismissed;
  const hasRemoteUpdatePending =
    ws.remoteUpdatePending !== null && ws.currentPageSource === "active" && ws.remoteUpdatePending.noteId === currentPageId;
  const hasIcloudConflict = ws.icloudConflict !== null && ws.icloudConflict.noteId === currentPageId;
  const { isTrashMutating } = trash;
  const { isApplyingRemoteUpdate, isResolvingIcloudConflict } = ws;

  const actions = useMemo(() => {
    const openTrashedPageId = () => {
      const w = latest.current.ws;
      return w.currentPageSource === "trash" ? (w.currentPage?.id ?? null) : null;
    };
    return {
      onRestoreTrashedPage: () => {
        const id = openTrashedPageId();
        if (id) void latest.current.trash.handleRestorePage(id);
      },
      onDeleteTrashedPage: () => {
        const id = openTrashedPageId();
        if (id) void latest.current.trash.requestPermanentDelete({ kind: "single", entity: "page", id });
      },
      onDismissVaultIntegrityWarning: () => latest.current.ws.setIsVaultIntegrityWarningDismissed(true),
      onKeepCurrentVersion: () => latest.current.sync?.handleKeepCurrentIcloudVersion(),
      onKeepOtherVersion: () => latest.current.sync?.handleKeepOtherIcloudVersion(),
      onLoadRemoteChanges: () => latest.current.sync?.handleLoadRemoteUpdateForActiveNote(),
      onKeepEditing: () => latest.current.sync?.handleKeepEditingAfterRemoteUpdate(),
    };
  }, []);

  return useMemo(() => {
    const integrityTexts = vaultIntegrityTexts(sortedIssues);
    return {
      hasVault,
      currentPageId,
      isViewingTrashedPage,
      hasVisibleVaultIntegrityWarning,
      vaultIntegritySummary: integrityTexts.summary,
      vaultIntegrityDetail: integrityTexts.detail,
      isTrashMutating,
      hasRemoteUpdatePending,
      isApplyingRemoteUpdate,
      hasIcloudConflict,
      isResolvingIcloudConflict,
      ...actions,
      getHoverTooltipTriggerProps,
    };
  }, [hasVault, currentPageId, isViewingTrashedPage, hasVisibleVaultIntegrityWarning, sortedIssues, isTrashMutating,
    hasRemoteUpdatePending, isApplyingRemoteUpdate, hasIcloudConflict, isResolvingIcloudConflict, actions,
    getHoverTooltipTriggerProps]);
}
