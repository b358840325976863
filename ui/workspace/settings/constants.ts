// Values shared across the workspace interface.

export const SIDEBAR_DEFAULT_WIDTH = 270;
export const SIDEBAR_MIN_WIDTH = 175;
export const SIDEBAR_MAX_WIDTH = 420;
export const PANE_DIVIDER_WIDTH = 1;
export const EDITOR_MIN_WIDTH = 250;

export const ZOOM_DEFAULT = 1;
export const ZOOM_MIN = 0.8;
export const ZOOM_MAX = 1.6;
export const ZOOM_STEP = 0.1;

/** Height of the top strip at zoom 1; at zoom z it is 32 / z px. */
export const MAC_TITLEBAR_HEIGHT = 32;

export const FOLDER_AUTO_EXPAND_MS = 360;
/** Fallbacks for `--sidebar-motion-fast-ms` and `--sidebar-motion-reflow-ms`. */
export const ROW_MOTION_FAST_MS = 120;
export const SIDEBAR_REFLOW_MS = 300;
export const DRAG_RELEASE_SETTLE_MS = 120;
export const DRAG_WATCHDOG_MS = 15000;
export const DRAG_INTENT_DISTANCE = 5;

export const MENU_VIEWPORT_MARGIN = 8;

export const MANUAL_SAVE_INDICATOR_MS = 1600;
export const MANUAL_SAVE_INDICATOR_MIN_MS = 180;
export const TRANSIENT_EDITOR_ERROR_MS = 2800;

export const AUTOSAVE_DELAY_MS = 800;
export const LOADING_PLACEHOLDER_DELAY_MS = 500;
export const INTEGRITY_SCAN_DELAY_MS = 5000;
export const RELATIVE_TIME_TICK_MS = 30000;
export const OWN_WRITE_TTL_MS = 30000;
export const OWN_WRITE_ECHO_MS = 5000;

export const BUSY_FLAG_DELAY_MS = 400;

export const APP_MENU_ENABLED = false;
export const APP_VERSION = "0.3.0";
export const WEBSITE_URL = "https://velmor.app";
export const FEEDBACK_MAILTO = "mailto:feedback@velmor.app";
export const CHANGELOG_URL = "https://velmor.app/changelog";

export const DEFAULT_TITLE = "Untitled";
