import { Modal } from "./Modal";
import { trashPurgeTexts, type NamedFolder, type TitledPage, type TrashPurgeTarget } from "./dialogTexts";

export interface TrashPurgeConfirmModalProps {
  target: TrashPurgeTarget;
  trashedFolders: readonly NamedFolder[];
  trashedPages: readonly TitledPage[];
  defaultTitle: string;
  disabled: boolean;
  onCancel: () => void;
  onConfirm: (target: TrashPurgeTarget) => void;
}

export function TrashPurgeConfirmModal(props: TrashPurgeConfirmModalProps) {
  const texts = trashPurgeTexts(props.target, props.trashedFolders, props.trashedPages, props.defaultTitle);
  return (
    <Modal
      title={texts.title}
      hideHeader
      modalClassName="modal--delete-confirm"
      onClose={props.onCancel}
      actions={
        <>
          <button type="button" className="modal-btn" onClick={props.onCancel}>
            Cancel
          </button>
          <button
            type="button"
            className="modal-btn modal-btn--danger"
            disabled={props.disabled}
            onClick={() => props.onConfirm(props.target)}
          >
            {texts.confirmLabel}
          </button>
        </>
      }
    >
      <p className="modal-confirm-title">{texts.title}</p>
      <p className="modal-confirm-description">{texts.description}</p>
    </Modal>
  );
}
