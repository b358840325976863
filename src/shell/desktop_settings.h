#pragma once
// The six interface preferences the native side follows: five menu check marks and whether
// setup restores the main window's geometry (kept in desktop-settings.json in the configuration
// directory). The interface's theme comes along (`sync_menu_settings`) and reaches GTK as its
// dark-theme preference, so the menus, dialogs and About box follow it.
#include <optional>
#include <string>

#include "json/json.h"
#include "shell/app_handle.h"
#include "shell/menu_model.h"

namespace velmor {

struct MenuSettingsPayload {
  bool spellcheck_enabled;
  std::string font_family;
  std::string default_page_width;
  std::string theme;
  bool remember_window_state;
  bool show_bubble_menu;
};

// Reads the payload; throws std::invalid_argument naming the first missing or mistyped key.
MenuSettingsPayload read_menu_settings_payload(const Json& value);

std::optional<fs::path> desktop_settings_path(AppHandle& app);

// Stores the window preference (failures are one "[settings]" line) and sets the check marks.
void sync_menu_settings(AppHandle& app, const MenuSettingsPayload& payload);

// Sets the menu's check marks from the payload; missing items are skipped.
void apply_menu_settings(MenuBar& bar, const MenuSettingsPayload& payload);

// True unless the settings file exists, decodes strictly and says false.
bool read_window_state_preference(AppHandle& app);
bool parse_window_state_preference(const std::string& bytes);

}  // namespace velmor
