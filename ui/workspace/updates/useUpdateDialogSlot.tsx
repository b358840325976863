import { useMemo, type ReactNode } from "react";
import { APP_VERSION } from "../settings/constants";
import { formatBytes } from "../shared/format";
import { UpdateModal } from "./UpdateModal";
import type { Updater } from "./useUpdater";

const formatSize = (bytes: number) => formatBytes(bytes);

/** The update dialog's place among the main window's dialogs (`ModalHost`'s update slot). */
export function useUpdateDialogSlot(updater: Updater): { isUpdateOpen: boolean; renderUpdate: () => ReactNode } {
  return useMemo(
    () => ({
      isUpdateOpen: updater.updateModal !== null,
      renderUpdate: () =>
        updater.updateModal ? (
          <UpdateModal
            appVersion={APP_VERSION}
            updateModal={updater.updateModal}
            formatBytes={formatSize}
            onClose={updater.handleCloseUpdateModal}
            onInstall={() => void updater.handleDownloadUpdate()}
            onRestart={() => void updater.handleRestartAfterUpdate()}
            onRetry={() => void updater.handleUpdateModalRetry()}
          />
        ) : null,
    }),
    [updater],
  );
}
