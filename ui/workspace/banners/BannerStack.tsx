import { memo } from "react";
import { Trash2 } from "lucide-react";
import type { GetHoverTooltipTriggerProps } from "../menus/hoverTooltip";

export interface BannerStackProps {
  hasVault: boolean;
  currentPageId: string | null;
  isViewingTrashedPage: boolean;
  hasVisibleVaultIntegrityWarning: boolean;
  vaultIntegritySummary: string;
  vaultIntegrityDetail: string | null;
  isTrashMutating: boolean;
  hasRemoteUpdatePending: boolean;
  isApplyingRemoteUpdate: boolean;
  hasIcloudConflict: boolean;
  isResolvingIcloudConflict: boolean;
  onRestoreTrashedPage: () => void;
  onDeleteTrashedPage: () => void;
  onDismissVaultIntegrityWarning: () => void;
  onKeepCurrentVersion: () => void;
  onKeepOtherVersion: () => void;
  onLoadRemoteChanges: () => void;
  onKeepEditing: () => void;
  getHoverTooltipTriggerProps?: GetHoverTooltipTriggerProps;
}

export { vaultIntegrityTexts } from "../shared/integrityTexts";

/** The banners above the editor, top first; each shows only under its own condition. */
export const BannerStack = memo(function BannerStack(props: BannerStackProps) {
  const showTrashed = props.hasVault && props.currentPageId !== null && props.isViewingTrashedPage;
  const pageBanners = !props.isViewingTrashedPage;
  return (
    <>
      {showTrashed ? (
        <div className="editor-banner trashed-page-banner" role="status" aria-live="polite">
          <span className="trashed-page-banner-label">
            <Trash2 className="trashed-page-banner-icon" size={16} strokeWidth={1.9} aria-hidden="true" />
            In Trash (read-only)
          </span>
          <span className="trashed-page-banner-actions">
            <button type="button" className="modal-btn modal-btn--filled" disabled={props.isTrashMutating} onClick={props.onRestoreTrashedPage}>
              Restore
            </button>
            <button type="button" className="modal-btn modal-btn--danger" disabled={props.isTrashMutating} onClick={props.onDeleteTrashedPage}>
              Delete
            </button>
          </span>
        </div>
      ) : null}
      {props.hasVisibleVaultIntegrityWarning ? (
        <div className="editor-banner vault-integrity-banner" role="status" aria-live="polite">
          <div className="editor-banner-inner">
            <div className="vault-integrity-texts">
              <div className="vault-integrity-summary">{props.vaultIntegritySummary}</div>
              {props.vaultIntegrityDetail ? (
                <div
                  className="vault-integrity-detail"
                  {...props.getHoverTooltipTriggerProps?.(props.vaultIntegrityDetail, { placement: "bottom" })}
                >
                  {props.vaultIntegrityDetail}
                </div>
              ) : null}
            </div>
            <button type="button" className="vault-integrity-dismiss" onClick={props.onDismissVaultIntegrityWarning}>
              Dismiss
            </button>
          </div>
        </div>
      ) : null}
      {pageBanners && props.hasRemoteUpdatePending ? (
        <div className="editor-banner remote-update-banner" role="status" aria-live="polite">
          <div className="editor-banner-inner">
            <span className="remote-update-text">
              <span className="remote-update-mark" aria-hidden="true">↓</span>
              This note was updated on another device.
            </span>
            <span className="remote-update-links">
              <button
                type="button"
                className="banner-link banner-link--primary"
                disabled={props.isApplyingRemoteUpdate}
                onClick={props.onLoadRemoteChanges}
              >
                {props.isApplyingRemoteUpdate ? "Loading…" : "Load changes"}
              </button>
              <button type="button" className="banner-link" disabled={props.isApplyingRemoteUpdate} onClick={props.onKeepEditing}>
                Keep editing
              </button>
            </span>
          </div>
        </div>
      ) : null}
      {pageBanners && props.hasIcloudConflict ? (
        <div className="editor-banner icloud-conflict-banner" role="status" aria-live="polite">
          <div className="editor-banner-inner">
            <span className="icloud-conflict-text">⚠ This note was edited on another device.</span>
            <span className="icloud-conflict-actions">
              <button type="button" className="conflict-btn" disabled={props.isResolvingIcloudConflict} onClick={props.onKeepCurrentVersion}>
                Keep this version
              </button>
              <button type="button" className="conflict-btn" disabled={props.isResolvingIcloudConflict} onClick={props.onKeepOtherVersion}>
                Keep other version
              </button>
            </span>
          </div>
        </div>
      ) : null}
    </>
  );
});
