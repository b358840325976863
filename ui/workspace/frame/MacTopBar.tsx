import type { MouseEventHandler } from "react";
import { DRAG_REGION_ATTRIBUTE } from "../../shell/window";

export interface MacTopBarProps {
  isAnyModalOpen: boolean;
  sidebarOpen: boolean;
  /** The onboarding dialog is open. */
  isVaultModalOpen: boolean;
  onToggleSidebar: () => void;
  onMouseDownCapture: MouseEventHandler<HTMLDivElement>;
  getHoverTooltipTriggerProps?: (label: string, placement: "below") => Record<string, unknown>;
}

/** The 32-point strip at the top of the window on macOS: the window's drag handle, with the
 * sidebar toggle beside the window buttons. */
export function MacTopBar(props: MacTopBarProps) {
  const label = props.sidebarOpen ? "Close sidebar" : "Open sidebar";
  const drag = { [DRAG_REGION_ATTRIBUTE]: "" };
  return (
    <div className="mac-topbar" {...drag} onMouseDownCapture={props.onMouseDownCapture}>
      <div className="mac-topbar-background" aria-hidden="true" />
      {!props.isAnyModalOpen && (
        <button
          type="button"
          className="sidebar-toggle sidebar-toggle--mac"
          aria-label={label}
          data-no-drag=""
          disabled={props.isVaultModalOpen}
          onClick={props.onToggleSidebar}
          {...(props.getHoverTooltipTriggerProps?.(label, "below") ?? {})}
        >
          <svg viewBox="0 0 20 20" width="19" height="20" aria-hidden="true">
            <rect x="2.5" y="3.5" width="15" height="13" rx="2.5" fill="none" stroke="currentColor" strokeWidth="1.4" />
            <line x1="8" y1="4" x2="8" y2="16" stroke="currentColor" strokeWidth="1.4" />
          </svg>
        </button>
      )}
    </div>
  );
}
