import type { AppSettings } from "../settings/appSettings";
import { hasNativeBridge } from "../../shell/bridge";
import { invoke } from "../../shell/invoke";

/** Mirrors the six preferences the native menu shows (and the window-state preference). */
export async function syncMenuSettings(settings: AppSettings): Promise<void> {
  if (!hasNativeBridge()) return;
  const payload = {
    spellcheckEnabled: settings.spellcheckEnabled,
    fontFamily: settings.fontFamily,
    defaultPageWidth: settings.defaultPageWidth,
    theme: settings.theme,
    rememberWindowState: settings.rememberWindowState,
    showBubbleMenu: settings.showBubbleMenu,
  };
  try {
    await invoke("sync_menu_settings", { payload });
  } catch {
    // The menu's check marks lag until the next change.
  }
}
