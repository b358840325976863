import { Modal } from "./Modal";
import { imageIssueMetaText } from "./dialogTexts";
import { isPageLevelImageHealthReason } from "../shared/format";
import type { HoverTooltipTriggerProps } from "../menus/hoverTooltip";

export interface ImageHealthIssueView {
  pageId: string;
  pageTitle: string;
  pagePath: string;
  assetId?: string | null;
  ext?: string | null;
  reason: string;
}

export interface ImageHealthStatus {
  kind: string;
  message: string;
}

/** The image-health flow, when one is composed; until then the dialog shows no issues. */
export interface ImageHealthFlow {
  issues: readonly ImageHealthIssueView[];
  status: ImageHealthStatus | null;
  isScanning: boolean;
  isCleaning: boolean;
  onRescan: () => void;
  onCleanup: () => void;
  onRevealPath: (path: string) => void;
}

export interface ImageHealthModalProps {
  status: ImageHealthStatus | null;
  issues: readonly ImageHealthIssueView[];
  isScanning: boolean;
  isCleaning: boolean;
  defaultTitle: string;
  reasonLabel: (reason: string) => string;
  onRescan: () => void;
  onCleanup: () => void;
  onOpenNote: (pageId: string) => void;
  onRevealFile: (pagePath: string) => void;
  onClose: () => void;
  closeButtonTooltipProps?: HoverTooltipTriggerProps;
}

export function ImageHealthModal(props: ImageHealthModalProps) {
  const { status, issues, isScanning, isCleaning, defaultTitle, reasonLabel } = props;
  const busy = isScanning || isCleaning;
  return (
    <Modal
      title="Image health"
      headerBordered={false}
      modalClassName="modal--image-health"
      onClose={props.onClose}
      closeButtonTooltipProps={props.closeButtonTooltipProps}
    >
      <div className="modal-inline-actions modal-inline-actions--top">
        <button type="button" className="modal-btn" disabled={busy} onClick={props.onRescan}>
          Rescan
        </button>
        <button type="button" className="modal-btn" disabled={busy} onClick={props.onCleanup}>
          {isCleaning ? "Cleaning…" : "Clean missing nodes"}
        </button>
        <button type="button" className="modal-btn" disabled={busy} onClick={props.onClose}>
          Close
        </button>
      </div>
      {status ? (
        <p className={status.kind === "error" ? "modal-text modal-error" : "modal-text modal-success"}>{status.message}</p>
      ) : null}
      {isScanning ? (
        <p className="modal-text">Scanning notes for broken image references…</p>
      ) : issues.length === 0 ? (
        // After a failed scan nothing is known: its error stands alone.
        status?.kind === "error" ? null : <p className="modal-text">No image issues found.</p>
      ) : (
        <ul className="modal-list image-health-list">
          {issues.map((issue, index) => (
            <li className="modal-list-row image-health-row" key={`${issue.pageId}:${issue.assetId ?? ""}:${issue.ext ?? ""}:${index}`}>
              <div className="modal-list-main">
                <div className="modal-list-title">{issue.pageTitle || defaultTitle}</div>
                <div className="modal-list-meta">
                  {isPageLevelImageHealthReason(issue.reason)
                    ? reasonLabel(issue.reason)
                    : imageIssueMetaText(reasonLabel(issue.reason), issue.assetId, issue.ext)}
                </div>
              </div>
              <div className="modal-list-buttons">
                {/* A note file that could not be read cannot be opened either: only its file is shown. */}
                {isPageLevelImageHealthReason(issue.reason) ? null : (
                  <button type="button" className="modal-btn" disabled={isCleaning} onClick={() => props.onOpenNote(issue.pageId)}>
                    Open note
                  </button>
                )}
                <button type="button" className="modal-btn" disabled={isCleaning} onClick={() => props.onRevealFile(issue.pagePath)}>
                  Reveal file
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
