// The banners region's wiring: which banners show above the editor and what their buttons do.
import { useMemo } from "react";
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

const noop = () => {};

export function useBannerProps({ ws, trash, getHoverTooltipTriggerProps, sync }: BannerPropsDeps): BannerStackProps {
  const hasVault = ws.vaultRoot !== null;
  const currentPageId = ws.currentPage?.id ?? null;
  const isViewingTrashedPage = ws.currentPageSource === "trash";
  const sortedIssues = useMemo(() => sortVaultIntegrityIssues(ws.vaultIntegrityIssues), [ws.vaultIntegrityIssues]);
  const integrityTexts = vaultIntegrityTexts(sortedIssues);
  const openTrashedPageId = isViewingTrashedPage ? currentPageId : null;
  return {
    hasVault,
    currentPageId,
    isViewingTrashedPage,
    hasVisibleVaultIntegrityWarning: hasVault && sortedIssues.length > 0 && !ws.isVaultIntegrityWarningDismissed,
    vaultIntegritySummary: integrityTexts.summary,
    vaultIntegrityDetail: integrityTexts.detail,
    isTrashMutating: trash.isTrashMutating,
    hasRemoteUpdatePending:
      ws.remoteUpdatePending !== null && ws.currentPageSource === "active" && ws.remoteUpdatePending.noteId === currentPageId,
    isApplyingRemoteUpdate: ws.isApplyingRemoteUpdate,
    hasIcloudConflict: ws.icloudConflict !== null && ws.icloudConflict.noteId === currentPageId,
    isResolvingIcloudConflict: ws.isResolvingIcloudConflict,
    onRestoreTrashedPage: () => openTrashedPageId && void trash.handleRestorePage(openTrashedPageId),
    onDeleteTrashedPage: () =>
      openTrashedPageId && void trash.requestPermanentDelete({ kind: "single", entity: "page", id: openTrashedPageId }),
    onDismissVaultIntegrityWarning: () => ws.setIsVaultIntegrityWarningDismissed(true),
    onKeepCurrentVersion: sync?.handleKeepCurrentIcloudVersion ?? noop,
    onKeepOtherVersion: sync?.handleKeepOtherIcloudVersion ?? noop,
    onLoadRemoteChanges: sync?.handleLoadRemoteUpdateForActiveNote ?? noop,
    onKeepEditing: sync?.handleKeepEditingAfterRemoteUpdate ?? noop,
    getHoverTooltipTriggerProps,
  };
}
