import { Modal } from "./Modal";
import type { HoverTooltipTriggerProps } from "../menus/hoverTooltip";

export interface SaveConflictView {
  pageTitle?: string | null;
  message?: string | null;
}

export interface SaveConflictModalProps {
  saveConflict: SaveConflictView;
  defaultTitle: string;
  isResolving: boolean;
  onKeepDraftAsCopy: () => void;
  onReloadLatest: () => void;
  onDismiss: () => void;
  closeButtonTooltipProps?: HoverTooltipTriggerProps;
}

export function SaveConflictModal(props: SaveConflictModalProps) {
  const { saveConflict, defaultTitle, isResolving } = props;
  return (
    <Modal
      title="Save conflict"
      headerBordered={false}
      modalClassName="modal--save-conflict"
      onClose={props.onDismiss}
      closeButtonTooltipProps={props.closeButtonTooltipProps}
    >
      <p className="modal-text">This note changed on disk before your save completed.</p>
      <p className="modal-page-title">{saveConflict.pageTitle || defaultTitle}</p>
      <p className="modal-text">
        {saveConflict.message || "Choose whether to reload the latest note or keep your draft as a copy."}
      </p>
      <div className="modal-inline-actions">
        <button type="button" className="modal-btn" disabled={isResolving} onClick={props.onKeepDraftAsCopy}>
          {isResolving ? "Saving…" : "Keep draft as copy"}
        </button>
        <button type="button" className="modal-btn" disabled={isResolving} onClick={props.onReloadLatest}>
          {isResolving ? "Loading…" : "Reload latest"}
        </button>
        <button type="button" className="modal-btn" disabled={isResolving} onClick={props.onDismiss}>
          Dismiss
        </button>
      </div>
    </Modal>
  );
}
