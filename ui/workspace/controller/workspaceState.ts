// Every piece of workspace state, in one place, with the refs that code running after an
// await reads instead of captured values. Setters are stable; the bundle itself is rebuilt
// each render, so hooks take from it only what they use.
import { useLayoutEffect, useRef, useState } from "react";
import { loadSettings, type AppSettings } from "../settings/appSettings";
import type { VaultIntegrityIssue } from "../shared/documents";
import { EMPTY_PAGE_ORDER, type FolderSummary, type PageOrder, type PageSummary } from "../shared/listModel";
import type { PageEditorHandle } from "../../editor";
import type { PageFile, PageSource, SaveConflict, SaveStatus } from "./types";

export interface RowMenuState {
  kind: string;
  id: string;
  x: number;
  y: number;
}

export type TrashPurgeTarget = { kind: "all" } | { kind: "single"; entity: "page" | "folder"; id: string };

export type CloudSyncState = "idle" | "syncing" | "offline";

export interface IcloudSyncProgress {
  phase: string;
  current: number;
  total: number;
  noteCount: number;
  error: string | null;
}

export interface PageVersionSummary {
  versionId: string;
  savedAt: string;
  bytes: number;
}

export function useWorkspaceState() {
  // Preferences, chrome, menus and dialogs.
  const [settings, setSettings] = useState<AppSettings>(loadSettings);
  const [sidebarOpen, setSidebarOpen] = useState(true);
  const [createMenuOpen, setCreateMenuOpen] = useState(false);
  const [appMenuOpen, setAppMenuOpen] = useState(false);
  const [rowMenu, setRowMenu] = useState<RowMenuState | null>(null);
  const [isSettingsOpen, setIsSettingsOpen] = useState(false);
  const [settingsClosing, setSettingsClosing] = useState(false);
  const [settingsTab, setSettingsTab] = useState("general");
  const [isInfoOpen, setIsInfoOpen] = useState(false);
  const [infoPage, setInfoPage] = useState<PageFile | null>(null);
  const [isImageHealthOpen, setIsImageHealthOpen] = useState(false);
  const [trashPurgeTarget, setTrashPurgeTarget] = useState<TrashPurgeTarget | null>(null);
  const [hasOnboarded, setHasOnboarded] = useState<boolean | null>(null);

  // Vault and lists.
  const [vaultRoot, setVaultRoot] = useState<string | null>(null);
  const [vaultReady, setVaultReady] = useState(false);
  const [pages, setPages] = useState<PageSummary[]>([]);
  const [pageOrder, setPageOrder] = useState<PageOrder>(EMPTY_PAGE_ORDER);
  const [folders, setFolders] = useState<FolderSummary[]>([]);
  const [trashedFolders, setTrashedFolders] = useState<FolderSummary[]>([]);
  const [trashedPages, setTrashedPages] = useState<PageSummary[]>([]);
  const [trashExpanded, setTrashExpanded] = useState(false);
  const [expandedFolderIds, setExpandedFolderIds] = useState<ReadonlySet<string>>(() => new Set());
  const [expandedTrashFolderIds, setExpandedTrashFolderIds] = useState<ReadonlySet<string>>(() => new Set());
  const [isCreatingFolder, setIsCreatingFolder] = useState(false);
  const [folderDraftName, setFolderDraftName] = useState("New folder");
  const [renamingFolderId, setRenamingFolderId] = useState<string | null>(null);
  const [folderRenameDraft, setFolderRenameDraft] = useState("");
  const [renamingPageId, setRenamingPageId] = useState<string | null>(null);
  const [pageRenameDraft, setPageRenameDraft] = useState("");
  const [vaultIntegrityIssues, setVaultIntegrityIssues] = useState<VaultIntegrityIssue[]>([]);
  const [isVaultIntegrityWarningDismissed, setIsVaultIntegrityWarningDismissed] = useState(false);

  // The open page and its save session.
  const [currentPage, setCurrentPage] = useState<PageFile | null>(null);
  const [currentPageSource, setCurrentPageSource] = useState<PageSource | null>(null);
  /** Node and mark types of the open page that the editor cannot show; non-empty means read-only. */
  const [unsupportedContentTypes, setUnsupportedContentTypes] = useState<readonly string[]>([]);
  const [etag, setEtag] = useState<string | null>(null);
  const [isDirty, setIsDirty] = useState(false);
  const [saveStatus, setSaveStatus] = useState<SaveStatus>("saved");
  const [saveError, setSaveError] = useState<string | null>(null);
  const [saveConflict, setSaveConflict] = useState<SaveConflict | null>(null);
  const [isResolvingSaveConflict, setIsResolvingSaveConflict] = useState(false);
  const [versionHistoryPageId, setVersionHistoryPageId] = useState<string | null>(null);
  const [versionHistoryPageTitle, setVersionHistoryPageTitle] = useState("");
  const [pageVersions, setPageVersions] = useState<PageVersionSummary[]>([]);
  const [isPageVersionsLoading, setIsPageVersionsLoading] = useState(false);
  const [pageVersionsError, setPageVersionsError] = useState<string | null>(null);
  const [restoringVersionId, setRestoringVersionId] = useState<string | null>(null);

  // Cloud sync status.
  const [icloudSyncEnabled, setIcloudSyncEnabled] = useState(false);
  const [icloudSyncAvailable, setIcloudSyncAvailable] = useState(true);
  const [icloudUsingLocalFallback, setIcloudUsingLocalFallback] = useState(false);
  const [icloudStatusMessage, setIcloudStatusMessage] = useState<string | null>(null);
  const [cloudSyncState, setCloudSyncState] = useState<CloudSyncState>("idle");
  const [isCloudManualChecking, setIsCloudManualChecking] = useState(false);
  const [isCloudRefreshSpinning, setIsCloudRefreshSpinning] = useState(false);
  const [lastSyncedAt, setLastSyncedAt] = useState<Date | null>(null);
  const [lastSyncedNowTick, setLastSyncedNowTick] = useState(() => Date.now());
  const [showIncomingSyncToast, setShowIncomingSyncToast] = useState(false);
  const [syncModifiedNotes, setSyncModifiedNotes] = useState<ReadonlySet<string>>(() => new Set());
  const [remoteUpdatePending, setRemoteUpdatePending] = useState<{ noteId: string; remoteMtime: number } | null>(null);
  const [isApplyingRemoteUpdate, setIsApplyingRemoteUpdate] = useState(false);
  const [icloudSyncProgress, setIcloudSyncProgress] = useState<IcloudSyncProgress | null>(null);
  const [icloudConflict, setIcloudConflict] = useState<{ noteId: string; conflictPath: string } | null>(null);
  const [isResolvingIcloudConflict, setIsResolvingIcloudConflict] = useState(false);

  // Mirrors, for code that runs after an await. Copied in the commit itself: as a passive effect
  // the copy could run after a write's answer or an edit had set a ref newer than the state it
  // copies, and put back a clean flag over unsaved edits (lost on the next page switch).
  const vaultRootRef = useRef<string | null>(null);
  const currentPageRef = useRef<PageFile | null>(null);
  const currentPageSourceRef = useRef<PageSource | null>(null);
  const unsupportedContentTypesRef = useRef<readonly string[]>([]);
  const etagRef = useRef<string | null>(null);
  const isDirtyRef = useRef(false);
  const icloudSyncEnabledRef = useRef(false);
  const icloudSyncAvailableRef = useRef(true);
  useLayoutEffect(() => {
    vaultRootRef.current = vaultRoot;
    currentPageRef.current = currentPage;
    currentPageSourceRef.current = currentPageSource;
    unsupportedContentTypesRef.current = unsupportedContentTypes;
    etagRef.current = etag;
    isDirtyRef.current = isDirty;
    icloudSyncEnabledRef.current = icloudSyncEnabled;
    icloudSyncAvailableRef.current = icloudSyncAvailable;
  });

  const pageSelectionRequestRef = useRef(0);
  const recentLocalWriteAtRef = useRef(new Map<string, number>());
  const pendingCreatedPageIdRef = useRef<string | null>(null);
  const startupReopenLastNoteAttemptedRef = useRef(false);
  const previousSaveStatusRef = useRef<SaveStatus>("saved");
  const pageEditorRef = useRef<PageEditorHandle | null>(null);
  const pageListRef = useRef<HTMLDivElement | null>(null);
  const appContainerRef = useRef<HTMLDivElement | null>(null);
  const rowMenuRef = useRef<HTMLDivElement | null>(null);
  const createBtnRef = useRef<HTMLButtonElement | null>(null);
  const appMenuBtnRef = useRef<HTMLButtonElement | null>(null);
  const folderDraftRef = useRef<HTMLInputElement | null>(null);
  const folderRenameRef = useRef<HTMLInputElement | null>(null);
  const pageRenameRef = useRef<HTMLInputElement | null>(null);

  return {
    settings, setSettings, sidebarOpen, setSidebarOpen, createMenuOpen, setCreateMenuOpen, appMenuOpen, setAppMenuOpen,
    rowMenu, setRowMenu, isSettingsOpen, setIsSettingsOpen, settingsClosing, setSettingsClosing, settingsTab, setSettingsTab,
    isInfoOpen, setIsInfoOpen, infoPage, setInfoPage, isImageHealthOpen, setIsImageHealthOpen,
    trashPurgeTarget, setTrashPurgeTarget, hasOnboarded, setHasOnboarded,
    vaultRoot, setVaultRoot, vaultReady, setVaultReady, pages, setPages, pageOrder, setPageOrder, folders, setFolders,
    trashedFolders, setTrashedFolders, trashedPages, setTrashedPages, trashExpanded, setTrashExpanded,
    expandedFolderIds, setExpandedFolderIds, expandedTrashFolderIds, setExpandedTrashFolderIds,
    isCreatingFolder, setIsCreatingFolder, folderDraftName, setFolderDraftName, renamingFolderId, setRenamingFolderId,
    folderRenameDraft, setFolderRenameDraft, renamingPageId, setRenamingPageId, pageRenameDraft, setPageRenameDraft,
    vaultIntegrityIssues, setVaultIntegrityIssues, isVaultIntegrityWarningDismissed, setIsVaultIntegrityWarningDismissed,
    currentPage, setCurrentPage, currentPageSource, setCurrentPageSource, unsupportedContentTypes, setUnsupportedContentTypes,
    etag, setEtag, isDirty, setIsDirty, saveStatus, setSaveStatus, saveError, setSaveError, saveConflict, setSaveConflict,
    isResolvingSaveConflict, setIsResolvingSaveConflict, versionHistoryPageId, setVersionHistoryPageId,
    versionHistoryPageTitle, setVersionHistoryPageTitle, pageVersions, setPageVersions,
    isPageVersionsLoading, setIsPageVersionsLoading, pageVersionsError, setPageVersionsError,
    restoringVersionId, setRestoringVersionId,
    icloudSyncEnabled, setIcloudSyncEnabled, icloudSyncAvailable, setIcloudSyncAvailable,
    icloudUsingLocalFallback, setIcloudUsingLocalFallback, icloudStatusMessage, setIcloudStatusMessage,
    cloudSyncState, setCloudSyncState, isCloudManualChecking, setIsCloudManualChecking,
    isCloudRefreshSpinning, setIsCloudRefreshSpinning, lastSyncedAt, setLastSyncedAt, lastSyncedNowTick, setLastSyncedNowTick,
    showIncomingSyncToast, setShowIncomingSyncToast, syncModifiedNotes, setSyncModifiedNotes,
    remoteUpdatePending, setRemoteUpdatePending, isApplyingRemoteUpdate, setIsApplyingRemoteUpdate,
    icloudSyncProgress, setIcloudSyncProgress, icloudConflict, setIcloudConflict,
    isResolvingIcloudConflict, setIsResolvingIcloudConflict,
    vaultRootRef, currentPageRef, currentPageSourceRef, unsupportedContentTypesRef, etagRef, isDirtyRef,
    icloudSyncEnabledRef, icloudSyncAvailableRef, pageSelectionRequestRef, recentLocalWriteAtRef,
    pendingCreatedPageIdRef, startupReopenLastNoteAttemptedRef, previousSaveStatusRef,
    pageEditorRef, pageListRef, appContainerRef, rowMenuRef, createBtnRef, appMenuBtnRef,
    folderDraftRef, folderRenameRef, pageRenameRef,
  };
}

export type WorkspaceState = ReturnType<typeof useWorkspaceState>;
