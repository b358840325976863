// The settings dialog as the controller places it: its inputs gathered from the workspace,
// the sync hook and the export state, and its code loaded on the first opening.
import { lazy, Suspense, useCallback, useRef, type ReactNode } from "react";
import { openUrl } from "../../shell/opener";
import { APP_VERSION, FEEDBACK_MAILTO, WEBSITE_URL } from "../settings/constants";
import type { WorkspaceState } from "../controller/workspaceState";
import type { ExportState } from "../importExport/useExportState";
import type { HoverTooltipTriggerProps } from "../menus/hoverTooltip";
import type { IcloudSync } from "../sync/useIcloudSync";
import { useSyncFolder } from "./useSyncFolder";

const SettingsModal = lazy(() => import("./SettingsModal"));

export interface SettingsDialogDeps {
  ws: WorkspaceState;
  isMac: boolean;
  exportState: ExportState;
  onExportAllMarkdown: () => void;
  sync: IcloudSync;
  lastSyncedLabel: string;
}

export function useSettingsDialog(deps: SettingsDialogDeps) {
  const { ws, sync } = deps;
  const closeRef = useRef<() => void>(() => undefined);
  const onClose = useCallback(() => closeRef.current(), []);
  const innerCloseRef = useRef<(() => void) | null>(null);
  const setInnerDialogClose = useCallback((close: (() => void) | null) => {
    innerCloseRef.current = close;
  }, []);
  const closeInnerDialog = useCallback(() => {
    const close = innerCloseRef.current;
    close?.();
    return close !== null;
  }, []);
  const { syncFolder, chooseSyncFolder } = useSyncFolder(ws.isSettingsOpen, () => void sync.refreshStatus());

  const showLastSyncedStatus = ws.icloudSyncEnabled && ws.icloudSyncAvailable && !ws.icloudUsingLocalFallback && ws.lastSyncedAt !== null;
  const progress = ws.icloudSyncProgress;
  const isIcloudSyncBusy = progress !== null && progress.phase !== "done" && progress.phase !== "error";

  const renderSettings = (closeButtonTooltipProps?: HoverTooltipTriggerProps): ReactNode => (
    <Suspense fallback={null}>
      <SettingsModal
        isMac={deps.isMac}
        appVersion={APP_VERSION}
        settings={ws.settings}
        setSettings={ws.setSettings}
        settingsTab={ws.settingsTab}
        setSettingsTab={ws.setSettingsTab}
        pagesCount={ws.pages.length}
        hasVault={ws.vaultRoot !== null}
        isExportingMarkdown={deps.exportState.isExportingMarkdown}
        exportMarkdownStatus={deps.exportState.exportMarkdownStatus}
        closing={ws.settingsClosing}
        closeButtonTooltipProps={closeButtonTooltipProps}
        onClose={onClose}
        setInnerDialogClose={setInnerDialogClose}
        onExportAllMarkdown={deps.onExportAllMarkdown}
        onOpenWebsite={() => void openUrl(WEBSITE_URL).catch(() => undefined)}
        onSendFeedback={() => void openUrl(FEEDBACK_MAILTO).catch(() => undefined)}
        icloudSyncEnabled={ws.icloudSyncEnabled}
        icloudSyncAvailable={ws.icloudSyncAvailable}
        icloudUsingLocalFallback={ws.icloudUsingLocalFallback}
        icloudStatusMessage={ws.icloudStatusMessage}
        icloudSyncProgress={progress}
        showLastSyncedStatus={showLastSyncedStatus}
        lastSyncedLabel={deps.lastSyncedLabel}
        isIcloudSyncBusy={isIcloudSyncBusy}
        onToggleIcloudSync={(enable) => void sync.handleToggleIcloudSync(enable)}
        syncFolder={syncFolder}
        onChooseSyncFolder={() => void chooseSyncFolder()}
      />
    </Suspense>
  );

  return {
    renderSettings,
    /** Escape's first step inside settings: its own confirmation, if one is open. */
    closeInnerDialog,
    /** The Escape chain's closing, installed once it exists (it is composed later). */
    setCloseSettings: (close: () => void) => {
      closeRef.current = close;
    },
  };
}
