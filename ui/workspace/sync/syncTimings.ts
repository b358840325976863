// How long the sync hook waits for what.
export const OWN_CHANGE_WINDOW_MS = 5000;
export const IGNORE_AFTER_ENABLE_MS = 10000;
export const TOAST_DELAY_MS = 2000;
export const SYNCING_STATE_MS = 2000;
export const RECONNECT_STABLE_MS = 2000;
export const TOAST_VISIBLE_MS = 3000;
export const SWITCH_WATCHDOG_MS = 30000;
export const SWITCH_POLL_MS = 1500;
export const SWITCH_STALLED_MS = 120000;
export const LIST_RELOAD_DELAY_MS = 1000;
export const FOCUS_CONFLICT_SCAN_MS = 350;
export const MANUAL_SPIN_STOP_MS = 600;
export const MANUAL_CHECK_END_MS = 800;
export const DONE_PROGRESS_CLEAR_MS = 800;
