import { FONT_FAMILIES, FONT_SIZE_MAX, FONT_SIZE_MIN, PAGE_WIDTHS, THEMES, type AppSettings } from "../settings/appSettings";

export const FONT_SIZE_RESET = 17;

export type SettingsUpdate = (settings: AppSettings) => AppSettings;

function accepted<T extends string>(allowed: readonly T[], value: unknown): value is T {
  return typeof value === "string" && (allowed as readonly string[]).includes(value);
}

// Each is a functional update, so quick successive menu events compose.

export const toggleSpellcheck: SettingsUpdate = (s) => ({ ...s, spellcheckEnabled: !s.spellcheckEnabled });
export const toggleBubbleMenu: SettingsUpdate = (s) => ({ ...s, showBubbleMenu: !s.showBubbleMenu });
export const resetFontSize: SettingsUpdate = (s) => ({ ...s, fontSize: FONT_SIZE_RESET });

export function withFontFamily(payload: unknown): SettingsUpdate | null {
  return accepted(FONT_FAMILIES, payload) ? (s) => ({ ...s, fontFamily: payload }) : null;
}

export function withPageWidth(payload: unknown): SettingsUpdate | null {
  return accepted(PAGE_WIDTHS, payload) ? (s) => ({ ...s, defaultPageWidth: payload }) : null;
}

export function withTheme(payload: unknown): SettingsUpdate | null {
  return accepted(THEMES, payload) ? (s) => ({ ...s, theme: payload }) : null;
}

export function withFontSizeChange(payload: unknown): SettingsUpdate | null {
  if (typeof payload !== "number" || !Number.isFinite(payload)) return null;
  return (s) => ({ ...s, fontSize: Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, s.fontSize + payload)) });
}
