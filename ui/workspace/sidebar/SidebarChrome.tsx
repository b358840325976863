import { memo, type KeyboardEvent, type PointerEvent, type RefObject } from "react";
import { Cloud, Plus, RefreshCw, Search, X } from "lucide-react";
import type { GetHoverTooltipTriggerProps } from "../menus/hoverTooltip";

export interface SidebarHeaderProps {
  hasVault: boolean;
  isVaultModalOpen: boolean;
  searchOpen: boolean;
  search: string;
  searchInputRef: RefObject<HTMLInputElement | null>;
  createBtnRef?: RefObject<HTMLButtonElement | null>;
  onBrandClick: () => void;
  onOpenSearch: () => void;
  onCloseSearch: () => void;
  onSearchChange: (text: string) => void;
  onSearchKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  onToggleCreateMenu: () => void;
  getHoverTooltipTriggerProps: GetHoverTooltipTriggerProps;
}

export const SidebarHeader = memo(function SidebarHeader(props: SidebarHeaderProps) {
  const { searchOpen, isVaultModalOpen, hasVault } = props;
  const tooltip = props.getHoverTooltipTriggerProps;
  const normalDisabled = !hasVault || isVaultModalOpen || searchOpen;
  return (
    <div className={searchOpen ? "sidebar-header sidebar-header--search-open" : "sidebar-header"}>
      <button
        type="button"
        className={searchOpen ? "sidebar-brand sidebar-brand--collapsed" : "sidebar-brand"}
        disabled={searchOpen || isVaultModalOpen}
        tabIndex={searchOpen ? -1 : undefined}
        aria-hidden={searchOpen || undefined}
        onClick={props.onBrandClick}
      >
        velmor
      </button>
      <div className={searchOpen ? "sidebar-search-wrap sidebar-search-wrap--header is-open" : "sidebar-search-wrap sidebar-search-wrap--header"}>
        <Search className="sidebar-search-icon" size={10} strokeWidth={3} aria-hidden="true" />
        <input
          ref={props.searchInputRef}
          className="sidebar-search"
          type="search"
          placeholder="Search"
          value={props.search}
          spellCheck={false}
          autoCorrect="off"
          autoCapitalize="off"
          autoComplete="off"
          disabled={!searchOpen || isVaultModalOpen}
          tabIndex={searchOpen ? undefined : -1}
          onChange={(event) => props.onSearchChange(event.target.value)}
          onKeyDown={(event) => {
            props.onSearchKeyDown(event);
            if (event.key === "Escape") {
              event.preventDefault();
              props.onCloseSearch();
            }
          }}
        />
      </div>
      <div className="sidebar-header-actions">
        <div className={searchOpen ? "sidebar-header-actions-layer sidebar-header-actions-layer--normal is-hidden" : "sidebar-header-actions-layer sidebar-header-actions-layer--normal"}>
          <button
            type="button"
            className="sidebar-icon-plain sidebar-icon-plain--search"
            aria-label="Search"
            disabled={normalDisabled}
            onClick={props.onOpenSearch}
            {...tooltip("Search", { placement: "bottom" })}
          >
            <Search size={17} strokeWidth={2} aria-hidden="true" />
          </button>
          <button
            ref={props.createBtnRef}
            type="button"
            className="sidebar-icon-plain sidebar-icon-plain--new"
            aria-label="New"
            disabled={normalDisabled}
            onClick={props.onToggleCreateMenu}
            {...tooltip("Create", { placement: "bottom" })}
          >
            <Plus size={19} strokeWidth={1.8} aria-hidden="true" />
          </button>
        </div>
        <div className={searchOpen ? "sidebar-header-actions-layer sidebar-header-actions-layer--search is-open" : "sidebar-header-actions-layer sidebar-header-actions-layer--search"}>
          <button
            type="button"
            className="sidebar-icon-plain sidebar-icon-plain--close-search"
            aria-label="Close search"
            disabled={!searchOpen}
            onClick={props.onCloseSearch}
            {...tooltip("Close search", { placement: "bottom" })}
          >
            <X size={17} strokeWidth={1.9} aria-hidden="true" />
          </button>
        </div>
      </div>
    </div>
  );
});

export interface SidebarStatusLineProps {
  cloudSyncEnabled: boolean;
  cloudSyncState: "idle" | "syncing" | "offline";
  cloudStatusText: string;
  sidebarWorkingStatusText: string;
  isCloudRefreshSpinning: boolean;
  onCloudManualRefresh: () => void;
}

export const SidebarStatusLine = memo(function SidebarStatusLine(props: SidebarStatusLineProps) {
  return (
    <div className="sidebar-bottom-status-line">
      <div className={`sidebar-cloud-status sidebar-cloud-status--${props.cloudSyncState}`} role="status" aria-live="polite">
        <Cloud className="sidebar-cloud-icon" size={14} strokeWidth={1.3} aria-hidden="true" />
        <span>{props.cloudStatusText}</span>
        {props.cloudSyncEnabled ? (
          <button
            type="button"
            className={props.isCloudRefreshSpinning ? "sidebar-cloud-refresh is-spinning" : "sidebar-cloud-refresh"}
            aria-label="Refresh sync"
            onClick={props.onCloudManualRefresh}
          >
            <RefreshCw size={11} strokeWidth={1.3} aria-hidden="true" />
          </button>
        ) : null}
      </div>
      <div className="sidebar-working-status" role="status" aria-live="polite">
        {props.sidebarWorkingStatusText}
      </div>
    </div>
  );
});

export interface SidebarGutterProps {
  sidebarOpen: boolean;
  isSidebarResizing: boolean;
  onResizeStart: (event: PointerEvent<HTMLDivElement>) => void;
  onResizeReset: () => void;
}

/** The 1 px divider between sidebar and editor; dragging it sets the width, a double click resets it. */
export const SidebarGutter = memo(function SidebarGutter(props: SidebarGutterProps) {
  return (
    <div
      className={props.isSidebarResizing ? "gutter gutter--resizing" : "gutter"}
      aria-hidden="true"
      onPointerDown={props.sidebarOpen ? props.onResizeStart : undefined}
      onDoubleClick={props.sidebarOpen ? props.onResizeReset : undefined}
    />
  );
});
