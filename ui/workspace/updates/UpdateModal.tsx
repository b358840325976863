import { Modal } from "../dialogs/Modal";
import { downloadByteLine, downloadPercent, RESTART_UNSAVED_TEXT, type UpdateModalState } from "./updateTexts";
import "./updates.css";

export interface UpdateModalProps {
  appVersion: string;
  updateModal: UpdateModalState;
  formatBytes: (bytes: number) => string;
  onClose: () => void;
  onInstall: () => void;
  onRestart: () => void;
  onRetry: () => void;
}

/** The update dialog: checking, the result, the download's progress and the relaunch. */
export function UpdateModal({ appVersion, updateModal: state, formatBytes, onClose, onInstall, onRestart, onRetry }: UpdateModalProps) {
  const button = (label: string, onClick: () => void, filled = false) => (
    <button type="button" className={filled ? "modal-btn modal-btn--filled" : "modal-btn"} onClick={onClick}>
      {label}
    </button>
  );
  let body;
  let actions = null;
  switch (state.phase) {
    case "checking":
      body = (
        <div className="update-centered">
          <div className="update-spinner" aria-hidden="true" />
          <p className="update-text">Checking for updates…</p>
        </div>
      );
      break;
    case "up-to-date":
      body = (
        <div className="update-centered">
          <p className="update-text">You’re on the latest version.</p>
          <p className="update-small">Velmor v{appVersion}</p>
        </div>
      );
      actions = button("Close", onClose);
      break;
    case "available":
      body = (
        <>
          <h2 className="update-heading">Update available</h2>
          <p className="update-text">v{state.version} is ready to install.</p>
        </>
      );
      actions = (
        <>
          {button("Not now", onClose)}
          {button("Install", onInstall, true)}
        </>
      );
      break;
    case "downloading": {
      const percent = downloadPercent(state.downloadedBytes, state.totalBytes);
      body = (
        <div className="update-centered">
          <h2 className="update-heading">Downloading update</h2>
          <p className="update-text">v{state.version}</p>
          <div className="update-progress" role="progressbar" aria-valuenow={percent ?? undefined} aria-valuemin={0} aria-valuemax={100}>
            {percent === null ? (
              <div className="update-progress-bar update-progress-bar--indeterminate" />
            ) : (
              <div className="update-progress-bar" style={{ width: `${percent}%` }} />
            )}
          </div>
          <p className="update-small">{downloadByteLine(state.downloadedBytes, state.totalBytes, formatBytes)}</p>
        </div>
      );
      break;
    }
    case "ready":
      body = (
        <>
          <h2 className="update-heading">✓ Update installed</h2>
          <p className="update-text">
            Velmor v{state.version} has been installed. Restart to start using the new version.
          </p>
          {state.unsaved ? <p className="update-small update-warning" role="alert">{RESTART_UNSAVED_TEXT}</p> : null}
        </>
      );
      actions = (
        <>
          {button("Later", onClose)}
          {button("Restart now", onRestart, true)}
        </>
      );
      break;
    case "error":
      body = (
        <div className="update-centered">
          <p className="update-text">Update failed</p>
          <p className="update-small">{state.message}</p>
        </div>
      );
      actions = (
        <>
          {button("Close", onClose)}
          {button("Retry", onRetry)}
        </>
      );
      break;
  }
  return (
    <Modal title="Update available" hideHeader modalClassName="modal--update" onClose={onClose} actions={actions}>
      {body}
    </Modal>
  );
}
