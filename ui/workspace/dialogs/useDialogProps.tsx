// The dialogs region's wiring: what each dialog shows and what its buttons do, for ModalHost.
import { lazy, Suspense, useCallback, useMemo, useRef, type ReactNode } from "react";
import { countDocumentWords } from "../../editor";
import { DEFAULT_TITLE } from "../settings/constants";
import { formatBytes, formatTimestamp, formatTimestampWithTime, imageHealthReasonLabel } from "../shared/format";
import type { WorkspaceActions } from "../actions/useWorkspaceActions";
import type { PageSession } from "../controller/usePageSession";
import type { useSaveConflictResolution } from "../controller/useSaveConflictResolution";
import type { WorkspaceState } from "../controller/workspaceState";
import type { FolderSummary } from "../shared/listModel";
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
const noIssues: ImageHealthFlow["issues"] = [];
const formatBytesCompact = (bytes: number) => formatBytes(bytes, true);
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

/**
 * The dialogs' props, one object for as long as what they show stays the same: the host is
 * memoised, and the controller re-renders on every keystroke in the open page. The actions read
 * the newest inputs when they run, so they never change.
 */
export function useDialogProps(deps: DialogPropsDeps & { dialogActions: DialogActions }): ModalHostProps {
  const { ws, trash, dialogActions } = deps;
  const latest = useRef(deps);
  latest.current = deps;

  const { onCompleteOnboarding } = dialogActions;
  const syncAvailable = deps.syncAvailable ?? false;
  const onEnableSync = useCallback(() => (latest.current.onEnableSync ?? syncUnavailable)(), []);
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

  const actions = useMemo(
    () => ({
      onKeepDraftAsCopy: () => latest.current.dialogActions.onKeepDraftAsCopy(),
      onReloadLatest: () => latest.current.dialogActions.onReloadLatest(),
      onDismissSaveConflict: () => latest.current.ws.setSaveConflict(null),
      onRestorePageVersion: (id: string) => void latest.current.session.handleRestorePageVersion(id),
      onCloseVersionHistory: () => latest.current.session.closeVersionHistory(),
      onRescanImageHealth: () => (latest.current.imageHealth?.onRescan ?? noop)(),
      onCleanupImageHealth: () => (latest.current.imageHealth?.onCleanup ?? noop)(),
      onOpenImageHealthIssuePage: (id: string) => {
        latest.current.ws.setIsImageHealthOpen(false);
        void latest.current.handleSelectPage(id);
      },
      onRevealVaultPath: (path: string) => latest.current.imageHealth?.onRevealPath(path),
      onCloseImageHealth: () => latest.current.ws.setIsImageHealthOpen(false),
      onCloseInfo: () => {
        latest.current.ws.setIsInfoOpen(false);
        latest.current.ws.setInfoPage(null);
      },
      onCancelTrashPurge: () => latest.current.ws.setTrashPurgeTarget(null),
      onConfirmTrashPurge: (target: TrashPurgeTarget) => {
        latest.current.ws.setTrashPurgeTarget(null);
        void latest.current.trash.performPermanentDelete(target);
      },
    }),
    [],
  );

  const { hasOnboarded, isSettingsOpen, saveConflict, isResolvingSaveConflict, versionHistoryPageId, versionHistoryPageTitle,
    pageVersions, isPageVersionsLoading, pageVersionsError, restoringVersionId, isImageHealthOpen, isInfoOpen, trashPurgeTarget,
    trashedFolders, trashedPages } = ws;
  const { renderSettings, isUpdateOpen, renderUpdate } = deps;
  const { isTrashMutating } = trash;
  const imageHealthStatus = image?.status ?? null;
  const imageHealthIssues = image?.issues ?? noIssues;
  const isImageHealthScanning = image?.isScanning ?? false;
  const isImageHealthCleaning = image?.isCleaning ?? false;
  return useMemo(
    () => ({
      defaultTitle: DEFAULT_TITLE,
      closeButtonTooltipProps: closeTooltip,
      hasOnboarded,
      renderOnboarding,
      isSettingsOpen,
      renderSettings,
      isUpdateOpen,
      renderUpdate,
      saveConflict,
      isResolvingSaveConflict,
      versionHistoryPageId,
      versionHistoryPageTitle,
      pageVersions,
      isPageVersionsLoading,
      pageVersionsError,
      restoringVersionId,
      formatTimestampWithTime,
      formatBytesCompact,
      isImageHealthOpen,
      imageHealthStatus,
      imageHealthIssues,
      isImageHealthScanning,
      isImageHealthCleaning,
      reasonLabel: imageHealthReasonLabel,
      isInfoOpen,
      infoPage,
      formatTimestamp,
      trashPurgeTarget: trashPurgeTarget as TrashPurgeTarget | null,
      trashedFolders: trashedFolders as FolderSummary[],
      trashedPages,
      isTrashMutating,
      ...actions,
    }),
    [closeTooltip, hasOnboarded, renderOnboarding, isSettingsOpen, renderSettings, isUpdateOpen, renderUpdate, saveConflict,
      isResolvingSaveConflict, versionHistoryPageId, versionHistoryPageTitle, pageVersions, isPageVersionsLoading, pageVersionsError,
      restoringVersionId, isImageHealthOpen, imageHealthStatus, imageHealthIssues, isImageHealthScanning, isImageHealthCleaning,
      isInfoOpen, infoPage, trashPurgeTarget, trashedFolders, trashedPages, isTrashMutating, actions],
  );
}
