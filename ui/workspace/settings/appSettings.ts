// The user's preferences, kept whole under one local-storage key. The page's boot script reads
// `theme` from the same key before the first paint, so the key and the value format are fixed.

export const SETTINGS_STORAGE_KEY = "velmor.settings.v1";

export const PAGE_WIDTHS = ["narrow", "standard", "wide", "full"] as const;
export type PageWidth = (typeof PAGE_WIDTHS)[number];

export const FONT_FAMILIES = ["default", "lora", "newsreader", "dm-sans", "ibm-plex-mono"] as const;
export type FontFamily = (typeof FONT_FAMILIES)[number];

export const THEMES = ["system", "light", "dark"] as const;
export type Theme = (typeof THEMES)[number];

export const WINDOW_STYLES = ["native", "frameless"] as const;
export type WindowStyle = (typeof WINDOW_STYLES)[number];

/** Earlier versions stored the font size as a name. */
export const LEGACY_FONT_SIZES: Readonly<Record<string, number>> = { small: 14, default: 17, large: 20 };

export const FONT_SIZE_MIN = 13;
export const FONT_SIZE_MAX = 24;

export interface AppSettings {
  theme: Theme;
  rememberWindowState: boolean;
  spellcheckEnabled: boolean;
  confirmPermanentDelete: boolean;
  reopenLastNote: boolean;
  showKeyboardHints: boolean;
  showSlashHint: boolean;
  exportOverwriteExisting: boolean;
  windowStyle: WindowStyle;
  defaultPageWidth: PageWidth;
  fontSize: number;
  fontFamily: FontFamily;
  showBubbleMenu: boolean;
  autoCheckForUpdates: boolean;
  showFolderCounts: boolean;
}

export const DEFAULT_SETTINGS: Readonly<AppSettings> = Object.freeze({
  theme: "system",
  rememberWindowState: true,
  spellcheckEnabled: true,
  confirmPermanentDelete: true,
  reopenLastNote: true,
  showKeyboardHints: true,
  showSlashHint: true,
  exportOverwriteExisting: false,
  windowStyle: "native",
  defaultPageWidth: "standard",
  fontSize: 17,
  fontFamily: "default",
  showBubbleMenu: true,
  autoCheckForUpdates: true,
  showFolderCounts: false,
});

type Stored = Record<string, unknown>;

function oneOf<T extends string>(allowed: readonly T[], value: unknown, fallback: T): T {
  return typeof value === "string" && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

function bool(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

function fontSizeOf(value: unknown): number {
  if (typeof value === "number" && value >= FONT_SIZE_MIN && value <= FONT_SIZE_MAX) return value;
  if (typeof value === "string" && Object.prototype.hasOwnProperty.call(LEGACY_FONT_SIZES, value)) {
    return LEGACY_FONT_SIZES[value];
  }
  return DEFAULT_SETTINGS.fontSize;
}

/** Builds a fresh record field by field; a field that fails its test takes its default. */
export function settingsFromStored(stored: Stored): AppSettings {
  const d = DEFAULT_SETTINGS;
  return {
    theme: oneOf(THEMES, stored.theme, d.theme),
    rememberWindowState: bool(stored.rememberWindowState, d.rememberWindowState),
    spellcheckEnabled: bool(stored.spellcheckEnabled, d.spellcheckEnabled),
    confirmPermanentDelete: bool(stored.confirmPermanentDelete, d.confirmPermanentDelete),
    reopenLastNote: bool(stored.reopenLastNote, d.reopenLastNote),
    showKeyboardHints: bool(stored.showKeyboardHints, d.showKeyboardHints),
    showSlashHint: bool(stored.showSlashHint, d.showSlashHint),
    exportOverwriteExisting: bool(stored.exportOverwriteExisting, d.exportOverwriteExisting),
    windowStyle: oneOf(WINDOW_STYLES, stored.windowStyle, d.windowStyle),
    defaultPageWidth: oneOf(PAGE_WIDTHS, stored.defaultPageWidth, d.defaultPageWidth),
    fontSize: fontSizeOf(stored.fontSize),
    fontFamily: oneOf(FONT_FAMILIES, stored.fontFamily, d.fontFamily),
    showBubbleMenu: bool(stored.showBubbleMenu, d.showBubbleMenu),
    autoCheckForUpdates: bool(stored.autoCheckForUpdates, d.autoCheckForUpdates),
    showFolderCounts: bool(stored.showFolderCounts, d.showFolderCounts),
  };
}

export function loadSettings(): AppSettings {
  try {
    const raw = window.localStorage.getItem(SETTINGS_STORAGE_KEY);
    if (!raw) return { ...DEFAULT_SETTINGS };
    const parsed: unknown = JSON.parse(raw);
    // `null` and other non-objects throw on the field reads below, like any other damage.
    return settingsFromStored(parsed as Stored);
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
}

export function saveSettings(settings: AppSettings): void {
  try {
    window.localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(settingsFromStored(settings as unknown as Stored)));
  } catch {
    // Storage disabled or full: the preferences live on in memory.
  }
}

/** The width a page shows at: its own stored width, else the default. */
export function resolvePageWidth(page: { layout?: { width?: unknown } | null } | null | undefined, defaultWidth: PageWidth): PageWidth {
  const width = page?.layout && typeof page.layout === "object" ? page.layout.width : undefined;
  return oneOf(PAGE_WIDTHS, width, defaultWidth);
}
