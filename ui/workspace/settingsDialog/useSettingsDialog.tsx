// The settings dialog as the controller places it: its inputs gathered from the workspace,
// the sync hook and the export state, and its code loaded on the first opening.
import { lazy, Suspense, useCallback, useMemo, useRef, type ReactNode } from "react";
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
  /** The open page's save before the reset restarts the program. */
  saveBeforeReset: () => Promise<boolean>;
}

export function useSettingsDialog(deps: SettingsDialogDeps) {
  const { ws } = deps;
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
  const latest = useRef(deps);
  latest.current = deps;
  const refreshSyncStatus = useCallback(() => void latest.current.sync.refreshStatus(), []);
  const { syncFolder, chooseSyncFolder } = useSyncFolder(ws.isSettingsOpen, refreshSyncStatus);

  const showLastSyncedStatus = ws.icloudSyncEnabled && ws.icloudSyncAvailable && !ws.icloudUsingLocalFallback && ws.lastSyncedAt !== null;
  const progress = ws.icloudSyncProgress;
  const isIcloudSyncBusy = progress !== null && progress.phase !== "done" && progress.phase !== "error";

  // One function for as long as what the dialog shows stays the same, so the dialogs' host (a
  // memoised component) is not drawn again for every keystroke in the page. Actions read the
  // newest inputs when they run.
  const actions = useMemo(
    () => ({
      onExportAllMarkdown: () => latest.current.onExportAllMarkdown(),
      onOpenWebsite: () => void openUrl(WEBSITE_URL).catch(() => undefined),
      onSendFeedback: () => void openUrl(FEEDBACK_MAILTO).catch(() => undefined),
      onToggleIcloudSync: (enable: boolean) => void latest.current.sync.handleToggleIcloudSync(enable),
      saveBeforeReset: () => latest.current.saveBeforeReset(),
    }),
    [],
  );
  const onChooseSyncFolder = useCallback(() => void chooseSyncFolder(), [chooseSyncFolder]);
  const { isMac, lastSyncedLabel } = deps;
  const { isExportingMarkdown, exportMarkdownStatus } = deps.exportState;
  const { settings, setSettings, settingsTab, setSettingsTab, settingsClosing, icloudSyncEnabled, icloudSyncAvailable,
    icloudUsingLocalFallback, icloudStatusMessage } = ws;
  const pagesCount = ws.pages.length;
  const hasVault = ws.vaultRoot !== null;
  const renderSettings = useCallback(
    (closeButtonTooltipProps?: HoverTooltipTriggerProps): ReactNode => (
      <Suspense fallback={null}>
        <SettingsModal
          isMac={isMac}
          saveBeforeReset={actions.saveBeforeReset}
          appVersion={APP_VERSION}
          settings={settings}
          setSettings={setSettings}
          settingsTab={settingsTab}
          setSettingsTab={setSettingsTab}
          pagesCount={pagesCount}
          hasVault={hasVault}
          isExportingMarkdown={isExportingMarkdown}
          exportMarkdownStatus={exportMarkdownStatus}
          closing={settingsClosing}
          closeButtonTooltipProps={closeButtonTooltipProps}
          onClose={onClose}
          setInnerDialogClose={setInnerDialogClose}
          onExportAllMarkdown={actions.onExportAllMarkdown}
          onOpenWebsite={actions.onOpenWebsite}
          onSendFeedback={actions.onSendFeedback}
          icloudSyncEnabled={icloudSyncEnabled}
          icloudSyncAvailable={icloudSyncAvailable}
          icloudUsingLocalFallback={icloudUsingLocalFallback}
          icloudStatusMessage={icloudStatusMessage}
          icloudSyncProgress={progress}
          showLastSyncedStatus={showLastSyncedStatus}
          lastSyncedLabel={lastSyncedLabel}
          isIcloudSyncBusy={isIcloudSyncBusy}
          onToggleIcloudSync={actions.onToggleIcloudSync}
          syncFolder={syncFolder}
          onChooseSyncFolder={onChooseSyncFolder}
        />
      </Suspense>
    ),
    [isMac, settings, setSettings, settingsTab, setSettingsTab, pagesCount, hasVault, isExportingMarkdown, exportMarkdownStatus,
      settingsClosing, onClose, setInnerDialogClose, actions, icloudSyncEnabled, icloudSyncAvailable, icloudUsingLocalFallback,
      icloudStatusMessage, progress, showLastSyncedStatus, lastSyncedLabel, isIcloudSyncBusy, syncFolder, onChooseSyncFolder],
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
