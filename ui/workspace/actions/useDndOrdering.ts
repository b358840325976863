import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import { PointerSensor, useSensor, useSensors, type DragEndEvent, type DragOverEvent, type DragStartEvent } from "@dnd-kit/core";
import { invoke } from "../../shell/invoke";
import {
  DRAG_INTENT_DISTANCE,
  DRAG_RELEASE_SETTLE_MS,
  DRAG_WATCHDOG_MS,
  FOLDER_AUTO_EXPAND_MS,
} from "../settings/constants";
import { normalizeBackendError } from "../settings/backendError";
import { startDelayedBusyFlag } from "../shared/busyFlag";
import { getSidebarCursorState, resolveDropIndicatorId, toDropIndicatorId, type PageOrder, type PageSummary } from "../shared/listModel";
import { appendPageToContainer, movePageBetweenContainers, reorderWithinContainer, resolveDropDestination } from "./orderEdits";
import { addToSet, markOwnWrite, type FailureReporting, type ListState, type OpenPageState, type OwnWriteMarks, type SaveStatus, type Setter } from "./types";

export interface UseDndOrderingOptions extends FailureReporting, OwnWriteMarks, Pick<OpenPageState, "currentPageRef" | "setCurrentPage" | "etagRef" | "setEtag"> {
  pages: ListState["pages"];
  setPages: ListState["setPages"];
  pageOrder: PageOrder;
  setPageOrder: ListState["setPageOrder"];
  expandedFolderIds: ReadonlySet<string>;
  setExpandedFolderIds: ListState["setExpandedFolderIds"];
  /** The sidebar's rendered lists (Part of the controller's memoised derivations). */
  rootPages: readonly PageSummary[];
  pagesByFolder: ReadonlyMap<string, readonly PageSummary[]>;
  setSearchResults: Setter<Array<PageSummary & Record<string, unknown>>>;
  showSearch: boolean;
  isCreatingFolder: boolean;
  isDirty: boolean;
  saveStatus: SaveStatus;
  refreshLists: () => Promise<unknown>;
}

const folderOf = (page: { folderId?: string | null }): string | null => (page.folderId ? page.folderId : null);

/**
 * Dragging pages in the sidebar: the drag-time state the sidebar draws, and what a drop does
 * (a new order within a list, or a move into another list), applied at once and then written.
 */
export function useDndOrdering(options: UseDndOrderingOptions) {
  const latest = useRef(options);
  latest.current = options;

  const [activeDragId, setActiveDragId] = useState<string | null>(null);
  const [dropIndicatorId, setDropIndicatorId] = useState<string | null>(null);
  const [highlightedFolderId, setHighlightedFolderId] = useState<string | null>(null);
  const [isFolderAutoExpandPending, setIsFolderAutoExpandPending] = useState(false);
  const [isPointerOverTrash, setIsPointerOverTrash] = useState(false);
  const [blockedDragIntent, setBlockedDragIntent] = useState(false);
  const [isOrderMutating, setIsOrderMutating] = useState(false);

  const indicatorRef = useRef<string | null>(null);
  const overTrashRef = useRef(false);
  const autoExpandTimer = useRef<number | undefined>(undefined);
  const autoExpandFolder = useRef<string | null>(null);
  const releaseTimer = useRef<number | undefined>(undefined);
  const watchdogTimer = useRef<number | undefined>(undefined);
  const orderRunning = useRef(false);
  const intentCleanup = useRef<(() => void) | null>(null);

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DRAG_INTENT_DISTANCE } }));

  const setIndicator = useCallback((id: string | null) => {
    indicatorRef.current = id;
    setDropIndicatorId(id);
    // The highlight keeps its last folder while nothing is indicated, until the drag ends.
    if (id === null) return;
    if (id.startsWith("folder:")) setHighlightedFolderId(id.slice("folder:".length));
    else if (id.startsWith("slot:folder:")) setHighlightedFolderId(id.split(":")[2] ?? null);
    else setHighlightedFolderId(null);
  }, []);

  const cancelAutoExpand = useCallback(() => {
    window.clearTimeout(autoExpandTimer.current);
    autoExpandTimer.current = undefined;
    autoExpandFolder.current = null;
    setIsFolderAutoExpandPending(false);
  }, []);

  const clearBlockedDragIntent = useCallback(() => {
    intentCleanup.current?.();
    intentCleanup.current = null;
    setBlockedDragIntent(false);
  }, []);

  const clearDragInteractionState = useCallback(() => {
    cancelAutoExpand();
    window.clearTimeout(releaseTimer.current);
    window.clearTimeout(watchdogTimer.current);
    releaseTimer.current = watchdogTimer.current = undefined;
    indicatorRef.current = null;
    overTrashRef.current = false;
    setActiveDragId(null);
    setDropIndicatorId(null);
    setHighlightedFolderId(null);
    setIsPointerOverTrash(false);
    clearBlockedDragIntent();
  }, [cancelAutoExpand, clearBlockedDragIntent]);

  /** Runs one order change at a time; `isOrderMutating` shows only past 400 ms. */
  const runOrderChange = useCallback(async (work: () => Promise<void>) => {
    if (orderRunning.current) return;
    orderRunning.current = true;
    const stop = startDelayedBusyFlag(setIsOrderMutating);
    try {
      await work();
    } finally {
      orderRunning.current = false;
      stop();
    }
  }, []);

  const movePageOnDisk = useCallback(async (pageId: string, destinationFolderId: string | null, position: number) => {
    const o = latest.current;
    markOwnWrite(o, pageId);
    const isOpen = o.currentPageRef.current?.id === pageId;
    const answer = await invoke<{ etag: string; folderId: string | null }>("move_page_to_folder", {
      pageId,
      destinationFolderId,
      position,
      expectedEtag: isOpen ? o.etagRef.current : null,
    });
    if (isOpen && latest.current.currentPageRef.current?.id === pageId) {
      latest.current.etagRef.current = answer.etag;
      latest.current.setEtag(answer.etag);
    }
  }, []);

  /** Applies a page's new folder to the lists and, when it is open, to the open page. */
  const applyFolderChange = useCallback((pageId: string, folderId: string | null, alsoSearch: boolean) => {
    const o = latest.current;
    const patch = <T extends { id: string; folderId?: string | null }>(list: T[]) =>
      list.map((item) => (item.id === pageId ? { ...item, folderId } : item));
    o.setPages(patch);
    if (alsoSearch) o.setSearchResults((prev) => (prev.length ? patch(prev) : prev));
    const open = o.currentPageRef.current;
    if (open?.id === pageId) {
      const next = { ...open, folderId };
      o.currentPageRef.current = next;
      o.setCurrentPage(next);
    }
  }, []);

  const handleDragStart = useCallback(
    (event: DragStartEvent) => {
      clearBlockedDragIntent();
      cancelAutoExpand();
      setActiveDragId(String(event.active.id));
      setIndicator(null);
      setHighlightedFolderId(null);
      window.clearTimeout(watchdogTimer.current);
      watchdogTimer.current = window.setTimeout(clearDragInteractionState, DRAG_WATCHDOG_MS);
    },
    [cancelAutoExpand, clearBlockedDragIntent, clearDragInteractionState, setIndicator],
  );

  const handleDragOver = useCallback(
    (event: DragOverEvent) => {
      const overId = event.over ? String(event.over.id) : null;
      if (!overId || !event.active) {
        cancelAutoExpand();
        setIndicator(null);
        return;
      }
      if (overId.startsWith("folder:")) {
        const folderId = overId.slice("folder:".length);
        if (!folderId) {
          cancelAutoExpand();
          setIndicator(null);
          return;
        }
        setIndicator(overId);
        if (!latest.current.expandedFolderIds.has(folderId) && autoExpandFolder.current !== folderId) {
          cancelAutoExpand();
          autoExpandFolder.current = folderId;
          setIsFolderAutoExpandPending(true);
          autoExpandTimer.current = window.setTimeout(() => {
            autoExpandTimer.current = undefined;
            autoExpandFolder.current = null;
            setIsFolderAutoExpandPending(false);
            addToSet(latest.current.setExpandedFolderIds, folderId);
          }, FOLDER_AUTO_EXPAND_MS);
        }
        return;
      }
      cancelAutoExpand();
      setIndicator(toDropIndicatorId(overId, latest.current.expandedFolderIds));
    },
    [cancelAutoExpand, setIndicator],
  );

  const handleDragEnd = useCallback(
    (event: DragEndEvent) => {
      cancelAutoExpand();
      const o = latest.current;
      const fallback = overTrashRef.current ? null : indicatorRef.current;
      const target = resolveDropIndicatorId(event.over ? String(event.over.id) : null, fallback, o.expandedFolderIds);
      const pageId = String(event.active.id);
      clearDragInteractionState();
      if (!target || orderRunning.current) return;
      const page = o.pages.find((p) => p.id === pageId);
      if (!page) return;
      const source = folderOf(page);
      const destination = resolveDropDestination(target, (folderId) => o.pagesByFolder.get(folderId)?.length ?? 0);
      if (!destination) return;
      const order = o.pageOrder;

      if (destination.folderId === source) {
        const rendered = (source === null ? o.rootPages : o.pagesByFolder.get(source) ?? []).map((p) => p.id);
        const next = reorderWithinContainer(order, rendered, pageId, source, destination.position);
        if (!next) return;
        o.setPageOrder(next);
        void runOrderChange(async () => {
          try {
            await invoke("write_page_order", { order: next });
          } catch {
            await latest.current.refreshLists();
          }
        });
        return;
      }

      const next = movePageBetweenContainers(order, pageId, source, destination);
      o.setPageOrder(next);
      applyFolderChange(pageId, destination.folderId, false);
      void runOrderChange(async () => {
        try {
          await movePageOnDisk(pageId, destination.folderId, destination.position);
        } catch {
          await latest.current.refreshLists();
        }
      });
    },
    [applyFolderChange, cancelAutoExpand, clearDragInteractionState, movePageOnDisk, runOrderChange],
  );

  const handleDragCancel = useCallback(() => clearDragInteractionState(), [clearDragInteractionState]);

  /** The move-to menu: the page goes to the end of the destination list. */
  const movePageToFolder = useCallback(
    async (pageId: string, destinationFolderId: string | null) => {
      const o = latest.current;
      if (orderRunning.current) return;
      const page = o.pages.find((p) => p.id === pageId);
      if (!page || folderOf(page) === destinationFolderId) return;
      const next = appendPageToContainer(o.pageOrder, pageId, folderOf(page), destinationFolderId);
      o.setPageOrder(next);
      applyFolderChange(pageId, destinationFolderId, true);
      const destinationLength = destinationFolderId === null ? next.root.length : next.folders[destinationFolderId]?.length ?? 1;
      await runOrderChange(async () => {
        try {
          await movePageOnDisk(pageId, destinationFolderId, destinationLength - 1);
        } catch (reason) {
          const error = normalizeBackendError(reason);
          const l = latest.current;
          l.markVaultReconnect(error);
          l.setSaveStatus("error");
          l.setSaveError(error.message);
          await l.refreshLists();
        }
      });
    },
    [applyFolderChange, movePageOnDisk, runOrderChange],
  );

  /** A press on a row that cannot be dragged: after 5 px of travel the list shows the not-allowed cursor. */
  const onPointerDownDragIntent = useCallback(
    (event: { button: number; pointerId?: number; clientX: number; clientY: number; target: EventTarget | null }) => {
      if (event.button !== 0 || activeDragRef.current) return;
      if (event.target instanceof Element && event.target.closest(".kebab-btn")) return;
      intentCleanup.current?.();
      const startX = event.clientX;
      const startY = event.clientY;
      const pointerId = event.pointerId;
      const onMove = (move: PointerEvent) => {
        if (pointerId !== undefined && move.pointerId !== pointerId) return;
        if (Math.hypot(move.clientX - startX, move.clientY - startY) >= DRAG_INTENT_DISTANCE) setBlockedDragIntent(true);
      };
      const stop = () => {
        intentCleanup.current?.();
        intentCleanup.current = null;
        setBlockedDragIntent(false);
      };
      const onVisibility = () => {
        if (document.visibilityState === "hidden") stop();
      };
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", stop);
      window.addEventListener("pointercancel", stop);
      window.addEventListener("blur", stop);
      document.addEventListener("visibilitychange", onVisibility);
      intentCleanup.current = () => {
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", stop);
        window.removeEventListener("pointercancel", stop);
        window.removeEventListener("blur", stop);
        document.removeEventListener("visibilitychange", onVisibility);
      };
    },
    [],
  );

  const activeDragRef: MutableRefObject<string | null> = useRef(null);
  activeDragRef.current = activeDragId;

  // Safety nets while a page is dragged, in case the drag context never reports the end.
  useEffect(() => {
    if (!activeDragId) return;
    const settle = () => {
      window.clearTimeout(releaseTimer.current);
      releaseTimer.current = window.setTimeout(clearDragInteractionState, DRAG_RELEASE_SETTLE_MS);
    };
    const onVisibility = () => {
      if (document.visibilityState === "hidden") clearDragInteractionState();
    };
    window.addEventListener("pointerup", settle, true);
    window.addEventListener("mouseup", settle, true);
    window.addEventListener("pointercancel", clearDragInteractionState, true);
    window.addEventListener("blur", clearDragInteractionState);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("pointerup", settle, true);
      window.removeEventListener("mouseup", settle, true);
      window.removeEventListener("pointercancel", clearDragInteractionState, true);
      window.removeEventListener("blur", clearDragInteractionState);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [activeDragId, clearDragInteractionState]);

  useEffect(
    () => () => {
      window.clearTimeout(autoExpandTimer.current);
      window.clearTimeout(releaseTimer.current);
      window.clearTimeout(watchdogTimer.current);
      intentCleanup.current?.();
    },
    [],
  );

  const onPointerEnterTrash = useCallback(() => {
    if (!activeDragRef.current) return;
    overTrashRef.current = true;
    setIsPointerOverTrash(true);
  }, []);
  const onPointerLeaveTrash = useCallback(() => {
    overTrashRef.current = false;
    setIsPointerOverTrash(false);
  }, []);

  const isDragSessionActive = activeDragId !== null;
  const cursor = getSidebarCursorState(isDragSessionActive, blockedDragIntent, isPointerOverTrash);
  const activeDragPage = activeDragId ? options.pages.find((p) => p.id === activeDragId) ?? null : null;
  const isDndDisabled =
    options.showSearch || options.isCreatingFolder || options.isDirty || options.saveStatus === "saving" || isOrderMutating;

  return {
    activeDragId,
    activeDragPage,
    isDragSessionActive,
    showDropSlots: isDragSessionActive,
    dropIndicatorId,
    highlightedFolderId,
    isFolderAutoExpandPending,
    isPointerOverTrash,
    blockedDragIntent,
    isOrderMutating,
    isDndDisabled,
    isSidebarCursorBlocked: cursor.cursor === "not-allowed",
    dndSensors: sensors,
    handleDragStart,
    handleDragOver,
    handleDragEnd,
    handleDragCancel,
    movePageToFolder,
    onPointerDownDragIntent,
    beginBlockedDragIntentTracking: onPointerDownDragIntent,
    clearBlockedDragIntent,
    clearDragInteractionState,
    onPointerEnterTrash,
    onPointerLeaveTrash,
  };
}
