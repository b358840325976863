// The dialogs region's wiring: what each dialog shows and what its buttons do, for ModalHost.
import { lazy, Suspense, useCallback, useMemo, type ReactNode } from "react";
import { countDocumentWords } from "../../editor";
import { DEFAULT_TITLE } from "../settings/constants";
import { formatBytes, formatTimestamp, formatTimestampWithTime, imageHealthReasonLabel } from "../shared/format";
import type { WorkspaceActions } from "../actions/useWorkspaceActions";
import type { PageSession } from "../controller/usePageSession";
import type { useSaveConflictResolution } from "../controller/useSaveConflictResolution";
import type { WorkspaceState } from "../controller/workspaceState";
import type { FolderSummary } from "../sidebar/listModel";
import type { GetHoverTooltipTriggerProps } from "../menus/hoverTooltip";
import type { TrashPurgeTarget } from "./dialogTexts";
import type { ImageHealthFlow } from "./ImageHealthModal";
import type { ModalHostProps } from "./ModalHost";
import "./dialogs.css";

// The first-run dialog is needed once per profile: its code loads only then.
const OnboardingModal = lazy(() => import("../onboarding/OnboardingModal"));

export interface DialogPropsDeps {
  ws: WorkspaceState;
  session: PageSession;
  conflictResolution: ReturnType<typeof useSaveConflictResolution>;
  trash: WorkspaceActions["trash"];
  getHoverTooltipTriggerProps: GetHoverTooltipTriggerProps;
  handleSelectPage: (pageId: string) => Promise<unknown>;
  refreshLists: () => Promise<void>;
  imageHealth?: ImageHealthFlow;
  /** Whether the first run may offer sync (a sync folder is set up), and what turns it on. */
  syncAvailable?: boolean;
  onEnableSync?: () => Promise<unknown>;
  /** The dialogs other areas own, placed by ModalHost in their fixed order. */
  renderSettings?: ModalHostProps["renderSettings"];
  isUpdateOpen?: boolean;
  renderUpdate?: () => ReactNode;
}

const noop = () => {};
const syncUnavailable = () => Promise.reject(new Error("sync is not available"));

export function useDialogActions({ ws, session, conflictResolution, refreshLists }: Pick<DialogPropsDeps, "ws" | "session" | "conflictResolution" | "refreshLists">) {
  const { setSaveConflict, setHasOnboarded } = ws;
  return useMemo(
    () => ({
      onKeepDraftAsCopy: () => void conflictResolution.handleSaveConflictDuplicate(),
      onReloadLatest: () => void conflictResolution.handleSaveConflictReload(),
      onDismissSaveConflict: () => setSaveConflict(null),
      onRestorePageVersion: (versionId: string) => void session.handleRestorePageVersion(versionId),
      onCompleteOnboarding: () => {
        setHasOnboarded(true);
        void refreshLists();
      },
      onCloseInfo: () => {
        ws.setIsInfoOpen(false);
        ws.setInfoPage(null);
      },
      onCloseImageHealth: () => ws.setIsImageHealthOpen(false),
      onCancelTrashPurge: () => ws.setTrashPurgeTarget(null),
    }),
    // Setters are stable.
    [conflictResolution, session.handleRestorePageVersion, setSaveConflict, setHasOnboarded, refreshLists],
  );
}

export type DialogActions = ReturnType<typeof useDialogActions>;

export function useDialogProps(deps: DialogPropsDeps & { dialogActions: DialogActions }): ModalHostProps {
  const { ws, session, trash, dialogActions } = deps;

  const { onCompleteOnboarding } = dialogActions;
  const syncAvailable = deps.syncAvailable ?? false;
  const onEnableSync = deps.onEnableSync ?? syncUnavailable;
  const renderOnboarding = useCallback(
    () => (
      <Suspense fallback={null}>
        <OnboardingModal onComplete={onCompleteOnboarding} icloudSyncAvailable={syncAvailable} onEnableIcloudSync={onEnableSync} />
      </Suspense>
    ),
    [onCompleteOnboarding, syncAvailable, onEnableSync],
  );

  // Counted only while the dialog shows: the open page changes with every keystroke, and a long
  // page's word count is a walk of all its text.
  const infoSource = ws.isInfoOpen ? (ws.infoPage ?? ws.currentPage) : null;
  const infoPage = useMemo(
    () =>
      infoSource
        ? { id: infoSource.id, createdAt: infoSource.createdAt, updatedAt: infoSource.updatedAt, wordCount: countDocumentWords(infoSource.content) }
        : null,
    [infoSource],
  );
  const image = deps.imageHealth;
  const { getHoverTooltipTriggerProps } = deps;
  const closeTooltip = useMemo(() => getHoverTooltipTriggerProps("Close", { placement: "bottom" }), [getHoverTooltipTriggerProps]);
  return {
    defaultTitle: DEFAULT_TITLE,
    closeButtonTooltipProps: closeTooltip,
    hasOnboarded: ws.hasOnboarded,
    renderOnboarding,
    isSettingsOpen: ws.isSettingsOpen,
    renderSettings: deps.renderSettings,
    isUpdateOpen: deps.isUpdateOpen,
    renderUpdate: deps.renderUpdate,
    saveConflict: ws.saveConflict,
    isResolvingSaveConflict: ws.isResolvingSaveConflict,
    onKeepDraftAsCopy: dialogActions.onKeepDraftAsCopy,
    onReloadLatest: dialogActions.onReloadLatest,
    onDismissSaveConflict: () => ws.setSaveConflict(null),
    versionHistoryPageId: ws.versionHistoryPageId,
    versionHistoryPageTitle: ws.versionHistoryPageTitle,
    pageVersions: ws.pageVersions,
    isPageVersionsLoading: ws.isPageVersionsLoading,
    pageVersionsError: ws.pageVersionsError,
    restoringVersionId: ws.restoringVersionId,
    onRestorePageVersion: (id) => void session.handleRestorePageVersion(id),
    onCloseVersionHistory: session.closeVersionHistory,
    formatTimestampWithTime,
    formatBytesCompact: (bytes) => formatBytes(bytes, true),
    isImageHealthOpen: ws.isImageHealthOpen,
    imageHealthStatus: image?.status ?? null,
    imageHealthIssues: image?.issues ?? [],
    isImageHealthScanning: image?.isScanning ?? false,
    isImageHealthCleaning: image?.isCleaning ?? false,
    reasonLabel: imageHealthReasonLabel,
    onRescanImageHealth: image?.onRescan ?? noop,
    onCleanupImageHealth: image?.onCleanup ?? noop,
    onOpenImageHealthIssuePage: (id) => {
      ws.setIsImageHealthOpen(false);
      void deps.handleSelectPage(id);
    },
    onRevealVaultPath: image?.onRevealPath ?? noop,
    onCloseImageHealth: () => ws.setIsImageHealthOpen(false),
    isInfoOpen: ws.isInfoOpen,
    infoPage,
    formatTimestamp,
    onCloseInfo: () => {
      ws.setIsInfoOpen(false);
      ws.setInfoPage(null);
    },
    trashPurgeTarget: ws.trashPurgeTarget as TrashPurgeTarget | null,
    trashedFolders: ws.trashedFolders as FolderSummary[],
    trashedPages: ws.trashedPages,
    isTrashMutating: trash.isTrashMutating,
    onCancelTrashPurge: () => ws.setTrashPurgeTarget(null),
    onConfirmTrashPurge: (target) => {
      ws.setTrashPurgeTarget(null);
      void trash.performPermanentDelete(target);
    },
  };
}
