import type { ReactNode, Ref } from "react";
import { MacTopBar, type MacTopBarProps } from "./MacTopBar";

export interface AppContainerProps {
  appContainerRef: Ref<HTMLDivElement>;
  isSidebarCollapsed: boolean;
  isWindowActive: boolean;
  isAnyModalOpen: boolean;
  isSettingsOpen: boolean;
  isSidebarResizing: boolean;
  isSidebarTransitionSuppressed: boolean;
  isMac: boolean;
  macTopbarProps?: MacTopBarProps | null;
  isSidebarVisible: boolean;
  sidebarContent: ReactNode;
  /** The gutter between sidebar and main panel, ready-made. */
  sidebarGutter: ReactNode;
  mainPanel: ReactNode;
  /** In order: the modal host, the create menu, the row context menu, the hover tooltip. */
  floatingLayers?: ReactNode;
}

/** The state classes of the frame, in a fixed order. */
export function appContainerClassName(p: {
  isSidebarCollapsed: boolean;
  isWindowActive: boolean;
  isAnyModalOpen: boolean;
  isSettingsOpen: boolean;
  isSidebarResizing: boolean;
  isSidebarTransitionSuppressed: boolean;
}): string {
  const classes = ["app-container"];
  if (p.isSidebarCollapsed) classes.push("sidebar-collapsed");
  if (!p.isWindowActive) classes.push("window-inactive");
  if (p.isAnyModalOpen) classes.push("modal-open");
  if (p.isSettingsOpen) classes.push("settings-modal-open");
  if (p.isSidebarResizing) classes.push("sidebar-resizing");
  if (p.isSidebarTransitionSuppressed) classes.push("sidebar-transition-suppressed");
  return classes.join(" ");
}

/** The main window's frame: the top strip (macOS), the sidebar, the gutter, the main panel and
 * the floating layers. */
export function AppContainer(props: AppContainerProps) {
  const showStrip = props.isMac && props.macTopbarProps;
  return (
    <div ref={props.appContainerRef} className={appContainerClassName(props)} data-testid="workspace">
      {showStrip && <div className="app-titlebar-backdrop" aria-hidden="true" />}
      {showStrip && <MacTopBar {...props.macTopbarProps!} />}
      <div className="app-body">
        <aside className="sidebar" aria-label="Sidebar" aria-hidden={props.isSidebarVisible ? undefined : true}>
          {props.sidebarContent}
        </aside>
        {props.sidebarGutter}
        {props.mainPanel}
      </div>
      {props.floatingLayers}
    </div>
  );
}
