import { Modal } from "./Modal";
import type { HoverTooltipTriggerProps } from "../menus/hoverTooltip";

export interface PageVersionSummary {
  versionId: string;
  savedAt: string;
  bytes: number;
}

export interface VersionHistoryModalProps {
  pageTitle: string;
  defaultTitle: string;
  versions: readonly PageVersionSummary[];
  isLoading: boolean;
  error: string | null;
  restoringVersionId: string | null;
  onRestore: (versionId: string) => void;
  onClose: () => void;
  formatTimestampWithTime: (value: string) => string;
  formatBytesCompact: (bytes: number) => string;
  closeButtonTooltipProps?: HoverTooltipTriggerProps;
}

export function VersionHistoryModal(props: VersionHistoryModalProps) {
  const { versions, isLoading, error, restoringVersionId } = props;
  return (
    <Modal
      title={`Version history · ${props.pageTitle || props.defaultTitle}`}
      headerBordered={false}
      modalClassName="modal--version-history"
      onClose={props.onClose}
      closeButtonTooltipProps={props.closeButtonTooltipProps}
    >
      <p className="modal-text">Previous snapshots saved for this note.</p>
      {error ? <p className="modal-text modal-error">{error}</p> : null}
      {isLoading ? (
        <p className="modal-text">Loading versions…</p>
      ) : versions.length === 0 ? (
        <p className="modal-text">No previous versions found.</p>
      ) : (
        <ul className="modal-list version-list">
          {versions.map((version) => (
            <li className="modal-list-row version-row" key={version.versionId}>
              <div className="modal-list-main version-row-main">
                <span className="version-saved-at">{props.formatTimestampWithTime(version.savedAt)}</span>
                <span className="version-bytes">{props.formatBytesCompact(version.bytes)}</span>
              </div>
              <button
                type="button"
                className="modal-btn version-restore-btn"
                disabled={restoringVersionId !== null}
                onClick={() => props.onRestore(version.versionId)}
              >
                {restoringVersionId === version.versionId ? "Restoring…" : "Restore"}
              </button>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
