import { memo, type MouseEvent, type RefObject } from "react";
import { SearchResults, type SearchResultsProps } from "./SearchResults";
import { SidebarDragZone, type SidebarDragZoneProps } from "./SidebarDragZone";
import { SidebarHeader, SidebarStatusLine, type SidebarHeaderProps, type SidebarStatusLineProps } from "./SidebarChrome";
import { TrashSection, type TrashSectionProps } from "./TrashSection";

export interface SidebarProps {
  hasVault: boolean;
  showSearch: boolean;
  hasSearchQuery: boolean;
  header: SidebarHeaderProps;
  searchResults: SearchResultsProps;
  dragZone: Omit<SidebarDragZoneProps, "scrollContainerRef">;
  trash: TrashSectionProps;
  status: SidebarStatusLineProps;
  pageListRef: RefObject<HTMLDivElement | null>;
  activeDragId: string | null;
  isSidebarCursorBlocked: boolean;
  /** A right click on the list's own background. */
  onPageListContextMenu: (event: MouseEvent<HTMLDivElement>) => void;
}

/** The left column: header, the scrolling page list (results, or the tree and the trash), status line. */
export const Sidebar = memo(function Sidebar(props: SidebarProps) {
  let listClass = "page-list";
  if (props.activeDragId) listClass += " page-list--dragging";
  if (props.isSidebarCursorBlocked) listClass += " page-list--cursor-not-allowed";
  const showTree = props.hasVault && !props.showSearch;
  return (
    <>
      <SidebarHeader {...props.header} />
      <div ref={props.pageListRef} className={listClass} onContextMenu={props.onPageListContextMenu}>
        {props.hasVault && props.showSearch && props.hasSearchQuery ? <SearchResults {...props.searchResults} /> : null}
        {showTree ? <SidebarDragZone {...props.dragZone} scrollContainerRef={props.pageListRef} /> : null}
        {showTree ? <TrashSection {...props.trash} /> : null}
      </div>
      <SidebarStatusLine {...props.status} />
    </>
  );
});
