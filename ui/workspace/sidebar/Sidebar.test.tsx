import { cleanup, fireEvent, render } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { Sidebar, type SidebarProps } from "./Sidebar";
import { trashTooltipText } from "./TrashSection";
import { matchCountText, SearchResults, type SearchResultsProps } from "./SearchResults";
import type { RowActions } from "./SidebarRows";

afterEach(cleanup);

const tooltip = () => ({ onMouseEnter: () => {}, onMouseLeave: () => {}, onFocus: () => {}, onBlur: () => {} });
const noop = () => {};
const actions: RowActions = {
  onSelectPage: vi.fn(),
  onOpenRowMenu: vi.fn(),
  onToggleExpand: vi.fn(),
  onNewPageInFolder: vi.fn(),
  onCreatePage: vi.fn(),
  onBlockedDragIntent: noop,
  onPageRenameChange: noop,
  onPageRenameCommit: noop,
  onPageRenameCancel: noop,
  onFolderRenameChange: noop,
  onFolderRenameCommit: noop,
  onFolderRenameCancel: noop,
  onFolderDraftChange: noop,
  onFolderDraftCommit: noop,
  onFolderDraftCancel: noop,
  getHoverTooltipTriggerProps: tooltip,
};
const page = (id: string, title = id, folderId: string | null = null) => ({ id, title, folderId, createdAt: "", updatedAt: "" });

type Overrides = Omit<Partial<SidebarProps>, "dragZone" | "trash"> & { dragZone?: Partial<SidebarProps["dragZone"]>; trash?: Partial<SidebarProps["trash"]> };
function props(over: Overrides = {}): SidebarProps {
  const { dragZone, trash, ...rest } = over;
  return {
    hasVault: true,
    showSearch: false,
    hasSearchQuery: false,
    pageListRef: createRef<HTMLDivElement>(),
    activeDragId: null,
    isSidebarCursorBlocked: false,
    onPageListContextMenu: noop,
    header: {
      hasVault: true,
      isVaultModalOpen: false,
      searchOpen: false,
      search: "",
      searchInputRef: createRef(),
      onBrandClick: noop,
      onOpenSearch: noop,
      onCloseSearch: noop,
      onSearchChange: noop,
      onSearchKeyDown: noop,
      onToggleCreateMenu: noop,
      getHoverTooltipTriggerProps: tooltip,
    },
    searchResults: {} as SearchResultsProps,
    status: {
      cloudSyncEnabled: false,
      cloudSyncState: "idle",
      cloudStatusText: "Sync off",
      sidebarWorkingStatusText: "",
      isCloudRefreshSpinning: false,
      onCloudManualRefresh: noop,
    },
    dragZone: {
      folders: [],
      rootPages: [],
      pagesByFolder: new Map(),
      expandedFolderIds: new Set(),
      currentPageId: null,
      isViewingTrashedPage: false,
      renamingFolderId: null,
      folderRenameDraft: "",
      renamingPageId: null,
      pageRenameDraft: "",
      isCreatingFolder: false,
      folderDraftName: "New folder",
      showFolderCounts: false,
      isVaultModalOpen: false,
      hasSyncDotForPage: () => false,
      isRowMenuOpen: () => false,
      activeDragId: null,
      activeDragPage: null,
      dropIndicatorId: null,
      highlightedFolderId: null,
      isDndDisabled: false,
      isDragSessionActive: false,
      showDropSlots: false,
      dndSensors: [],
      onDragStart: noop,
      onDragOver: noop,
      onDragEnd: noop,
      onDragCancel: noop,
      actions,
      ...dragZone,
    },
    trash: {
      trashedFolders: [],
      trashedPages: [],
      trashedPagesByFolder: new Map(),
      rootTrashedPages: [],
      isLoadingTrash: false,
      trashExpanded: false,
      expandedTrashFolderIds: new Set(),
      isViewingTrashedPage: false,
      currentPageId: null,
      isVaultModalOpen: false,
      isRowMenuOpen: () => false,
      onToggleExpand: noop,
      onToggleTrashFolder: noop,
      onSelectTrashedPage: noop,
      onOpenRowMenu: noop,
      onBlockedDragIntent: noop,
      onPointerEnterTrash: noop,
      onPointerLeaveTrash: noop,
      getHoverTooltipTriggerProps: tooltip,
      ...trash,
    },
    ...rest,
  };
}

const rowTexts = () => [...document.querySelectorAll(".page-list .page-row")].map((row) => row.textContent);

describe("the page tree", () => {
  test("an empty vault shows one row, Create a new note, above the trash", () => {
    render(<Sidebar {...props()} />);
    expect(rowTexts()).toEqual(["Create a new note", "Trash"]);
  });

  test("folders, their pages when expanded, then top-level pages; empty titles read Untitled", () => {
    render(
      <Sidebar
        {...props({
          dragZone: {
            folders: [{ id: "f", name: "Ideas", createdAt: "", updatedAt: "" }, { id: "g", name: "Empty", createdAt: "", updatedAt: "" }],
            pagesByFolder: new Map([["f", [page("x", "", "f")]]]),
            rootPages: [page("a", "Alpha")],
            expandedFolderIds: new Set(["f", "g"]),
            showFolderCounts: true,
            currentPageId: "a",
          },
        })}
      />,
    );
    expect(rowTexts()).toEqual(["Ideas1", "Untitled", "Empty0", "Create a new note", "Alpha", "Trash"]);
    expect(document.querySelector(".page-row.active")?.textContent).toBe("Alpha");
  });

  test("while onboarding runs nothing opens", () => {
    render(<Sidebar {...props({ dragZone: { rootPages: [page("a")], isVaultModalOpen: true } })} />);
    const main = document.querySelector<HTMLButtonElement>(".page-row-main")!;
    expect(main.disabled).toBe(true);
    expect(document.querySelector<HTMLButtonElement>(".kebab-btn")!.disabled).toBe(true);
  });

  test("the search hides the tree and the trash even before anything is typed", () => {
    render(<Sidebar {...props({ showSearch: true })} />);
    expect(rowTexts()).toEqual([]);
  });
});

describe("the trash", () => {
  test("trashed folders, then top-level trashed pages, with their row classes", () => {
    render(
      <Sidebar
        {...props({
          trash: {
            trashExpanded: true,
            trashedFolders: [{ id: "f", name: "Old", createdAt: "", updatedAt: "" }],
            trashedPagesByFolder: new Map([["f", [page("t1", "In folder", "f")]]]),
            expandedTrashFolderIds: new Set(["f"]),
            rootTrashedPages: [page("t2", "")],
          },
        })}
      />,
    );
    const rows = [...document.querySelectorAll(".trash-section .page-row")];
    expect(rows.map((r) => r.textContent)).toEqual(["Trash", "Old", "In folder", "Untitled"]);
    expect(rows[2].classList.contains("trash-folder-nested")).toBe(true);
    expect(rows[3].classList.contains("page-row--nested-last")).toBe(true);
  });

  test.each([
    [0, "Empty"],
    [1, "1 item in Trash"],
    [2, "2 items in Trash"],
  ])("tooltip for %d", (count, text) => {
    expect(trashTooltipText(count)).toBe(text);
  });
});

describe("search results", () => {
  const base: SearchResultsProps = {
    query: "plan",
    isSearching: false,
    searchError: null,
    searchResults: [],
    otherPageSearchResults: [],
    currentPageMatches: [],
    currentSearchPageId: null,
    currentPageId: null,
    hasSearchResults: true,
    isVaultModalOpen: false,
    onResultClick: vi.fn(),
    onMatchClick: vi.fn(),
    getHoverTooltipTriggerProps: tooltip,
  };
  const result = { ...page("b", "Big Plan"), matchCount: 3, snippet: "the PLAN is here" };

  test.each([
    ["searching, no results yet", { isSearching: true, hasSearchResults: false }, "Searching…"],
    ["an error", { searchError: "Boom", hasSearchResults: false }, "Boom"],
    ["nothing found", { hasSearchResults: false }, "No results."],
  ])("%s", (_name, over, text) => {
    const view = render(<SearchResults {...base} {...over} />);
    expect(view.container.textContent).toBe(text);
  });

  test("no match in the open note, others elsewhere", () => {
    const view = render(
      <SearchResults {...base} currentSearchPageId="a" currentPageId="a" searchResults={[result]} otherPageSearchResults={[result]} />,
    );
    expect([...view.container.querySelectorAll(".search-group-label, .empty, .page-row")].map((e) => e.textContent)).toEqual([
      "In current note",
      "No matches.",
      "Other notes",
      "Big Plan3 matchesthe PLAN is here",
    ]);
    expect(view.container.querySelector(".search-snippet-hit")?.textContent).toBe("PLAN");
    fireEvent.click(view.getByText("Big Plan"));
    expect(base.onResultClick).toHaveBeenCalledWith("b");
  });

  test.each([
    [1, "1 match"],
    [3, "3 matches"],
  ])("count %d", (n, text) => expect(matchCountText(n)).toBe(text));
});
