import { memo, type ReactNode } from "react";
import type { HoverTooltipTriggerProps } from "../menus/hoverTooltip";
import { ImageHealthModal, type ImageHealthIssueView, type ImageHealthStatus } from "./ImageHealthModal";
import { InfoModal, type InfoPage } from "./InfoModal";
import { SaveConflictModal, type SaveConflictView } from "./SaveConflictModal";
import { TrashPurgeConfirmModal } from "./TrashPurgeConfirmModal";
import { VersionHistoryModal, type PageVersionSummary } from "./VersionHistoryModal";
import type { NamedFolder, TitledPage, TrashPurgeTarget } from "./dialogTexts";

export interface ModalHostProps {
  defaultTitle: string;
  closeButtonTooltipProps?: HoverTooltipTriggerProps;

  /** The onboarding, settings and update dialogs belong to their own modules; the host only orders them. */
  hasOnboarded: boolean | null;
  renderOnboarding?: () => ReactNode;
  isSettingsOpen: boolean;
  renderSettings?: (closeButtonTooltipProps?: HoverTooltipTriggerProps) => ReactNode;
  isUpdateOpen?: boolean;
  renderUpdate?: () => ReactNode;

  saveConflict: SaveConflictView | null;
  isResolvingSaveConflict: boolean;
  onKeepDraftAsCopy: () => void;
  onReloadLatest: () => void;
  onDismissSaveConflict: () => void;

  versionHistoryPageId: string | null;
  versionHistoryPageTitle: string;
  pageVersions: readonly PageVersionSummary[];
  isPageVersionsLoading: boolean;
  pageVersionsError: string | null;
  restoringVersionId: string | null;
  onRestorePageVersion: (versionId: string) => void;
  onCloseVersionHistory: () => void;
  formatTimestampWithTime: (value: string) => string;
  formatBytesCompact: (bytes: number) => string;

  isImageHealthOpen: boolean;
  imageHealthStatus: ImageHealthStatus | null;
  imageHealthIssues: readonly ImageHealthIssueView[];
  isImageHealthScanning: boolean;
  isImageHealthCleaning: boolean;
  reasonLabel: (reason: string) => string;
  onRescanImageHealth: () => void;
  onCleanupImageHealth: () => void;
  onOpenImageHealthIssuePage: (pageId: string) => void;
  onRevealVaultPath: (path: string) => void;
  onCloseImageHealth: () => void;

  isInfoOpen: boolean;
  infoPage: InfoPage | null;
  formatTimestamp: (value: string) => string;
  onCloseInfo: () => void;

  trashPurgeTarget: TrashPurgeTarget | null;
  trashedFolders: readonly NamedFolder[];
  trashedPages: readonly TitledPage[];
  isTrashMutating: boolean;
  onCancelTrashPurge: () => void;
  onConfirmTrashPurge: (target: TrashPurgeTarget) => void;
}

/** Every dialog of the main window, in a fixed order: a later one covers an earlier one. */
export const ModalHost = memo(function ModalHost(props: ModalHostProps) {
  const tooltip = props.closeButtonTooltipProps;
  return (
    <>
      {props.hasOnboarded === false ? props.renderOnboarding?.() : null}
      {props.isSettingsOpen ? props.renderSettings?.(tooltip) : null}
      {props.saveConflict ? (
        <SaveConflictModal
          saveConflict={props.saveConflict}
          defaultTitle={props.defaultTitle}
          isResolving={props.isResolvingSaveConflict}
          onKeepDraftAsCopy={props.onKeepDraftAsCopy}
          onReloadLatest={props.onReloadLatest}
          onDismiss={props.onDismissSaveConflict}
          closeButtonTooltipProps={tooltip}
        />
      ) : null}
      {props.versionHistoryPageId ? (
        <VersionHistoryModal
          pageTitle={props.versionHistoryPageTitle}
          defaultTitle={props.defaultTitle}
          versions={props.pageVersions}
          isLoading={props.isPageVersionsLoading}
          error={props.pageVersionsError}
          restoringVersionId={props.restoringVersionId}
          onRestore={props.onRestorePageVersion}
          onClose={props.onCloseVersionHistory}
          formatTimestampWithTime={props.formatTimestampWithTime}
          formatBytesCompact={props.formatBytesCompact}
          closeButtonTooltipProps={tooltip}
        />
      ) : null}
      {props.isImageHealthOpen ? (
        <ImageHealthModal
          status={props.imageHealthStatus}
          issues={props.imageHealthIssues}
          isScanning={props.isImageHealthScanning}
          isCleaning={props.isImageHealthCleaning}
          defaultTitle={props.defaultTitle}
          reasonLabel={props.reasonLabel}
          onRescan={props.onRescanImageHealth}
          onCleanup={props.onCleanupImageHealth}
          onOpenNote={props.onOpenImageHealthIssuePage}
          onRevealFile={props.onRevealVaultPath}
          onClose={props.onCloseImageHealth}
          closeButtonTooltipProps={tooltip}
        />
      ) : null}
      {props.isInfoOpen && props.infoPage ? (
        <InfoModal
          page={props.infoPage}
          formatTimestamp={props.formatTimestamp}
          onClose={props.onCloseInfo}
          closeButtonTooltipProps={tooltip}
        />
      ) : null}
      {props.trashPurgeTarget ? (
        <TrashPurgeConfirmModal
          target={props.trashPurgeTarget}
          trashedFolders={props.trashedFolders}
          trashedPages={props.trashedPages}
          defaultTitle={props.defaultTitle}
          disabled={props.isTrashMutating}
          onCancel={props.onCancelTrashPurge}
          onConfirm={props.onConfirmTrashPurge}
        />
      ) : null}
      {props.isUpdateOpen ? props.renderUpdate?.() : null}
    </>
  );
});
