/*
 * Carries settings from the interface to the menu bar, the theme and a small JSON file.
 * read_menu_settings_payload is strict and throws at the first missing or mistyped field;
 * sync_menu_settings takes the resulting payload, saves the window-state flag, updates the menu
 * marks and passes on the theme. Reading the saved flag back is lenient instead: a file that
 * cannot be read or parsed counts as true.
 */
#include "shell/desktop_settings.h"

#include <cstdio>
#include <fmt/format.h>
#include <set>
#include <vector>

#include "shell/app_error.h"
#include "shell/file_system.h"
#include "shell/fs_util.h"

namespace velmor {

namespace {

bool required_flag(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw std::invalid_argument(fmt::format("missing field `{}`", key));
  if (!it->is_boolean()) throw std::invalid_argument(fmt::format("invalid type for `{}`: expected a boolean", key));
  return it->get<bool>();
}

std::string required_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw std::invalid_argument(fmt::format("missing field `{}`", key));
  if (!it->is_string()) throw std::invalid_argument(fmt::format("invalid type for `{}`: expected a string", key));
  return it->get<std::string>();
}

// An unknown value falls back instead of failing: with the prefix "format.font." and the fallback
// "default", "lora" gives format.font.lora and "arial" gives format.font.default.
std::string chosen(const std::string& value, const std::vector<std::string_view>& known, std::string_view prefix,
                   std::string_view fallback) {
  for (auto v : known)
    if (value == v) return std::string(prefix) + std::string(v);
  return std::string(prefix) + std::string(fallback);
}

}  // namespace

MenuSettingsPayload read_menu_settings_payload(const Json& value) {
  if (!value.is_object()) throw std::invalid_argument("invalid type: expected struct MenuSettingsPayload");
  // Declared order, so the first missing key is the one named.
  MenuSettingsPayload p;
  p.spellcheck_enabled = required_flag(value, "spellcheckEnabled");
  p.font_family = required_text(value, "fontFamily");
  p.default_page_width = required_text(value, "defaultPageWidth");
  p.theme = required_text(value, "theme");
  p.remember_window_state = required_flag(value, "rememberWindowState");
  p.show_bubble_menu = required_flag(value, "showBubbleMenu");
  return p;
}

// Empty when the config directory cannot be resolved; sync_menu_settings reports that as a failed
// save, and read_window_state_preference answers its default.
std::optional<fs::path> desktop_settings_path(AppHandle& app) {
  DirResult dir = app.app_config_dir();
  if (!std::holds_alternative<fs::path>(dir)) return std::nullopt;
  return std::get<fs::path>(dir) / "desktop-settings.json";
}

// A top-level menu or check item that is absent, or of another kind, is skipped without an error.
// remember_window_state sets no mark here, as it only goes to the settings file.
void apply_menu_settings(MenuBar& bar, const MenuSettingsPayload& p) {
  if (MenuItem* edit = find_top_level(bar, "edit"); edit && edit->kind == MenuItemKind::Submenu) {
    if (MenuItem* item = find_in_submenu(*edit, "edit.spellcheck"); item && item->kind == MenuItemKind::Check)
      item->checked = p.spellcheck_enabled;
  }
  if (MenuItem* format = find_top_level(bar, "format"); format && format->kind == MenuItemKind::Submenu) {
    set_radio_nested(*format, "format.font",
                     {"format.font.default", "format.font.lora", "format.font.newsreader", "format.font.dm-sans",
                      "format.font.ibm-plex-mono"},
                     chosen(p.font_family, {"lora", "newsreader", "dm-sans", "ibm-plex-mono"}, "format.font.", "default"));
  }
  if (MenuItem* view = find_top_level(bar, "view"); view && view->kind == MenuItemKind::Submenu) {
    // "standard" is not in the known list because the fallback already yields its id,
    // view.width.standard; "system" and "default" work the same way in their groups.
    set_radio_nested(*view, "view.width",
                     {"view.width.narrow", "view.width.standard", "view.width.wide", "view.width.full"},
                     chosen(p.default_page_width, {"narrow", "wide", "full"}, "view.width.", "standard"));
    set_radio_nested(*view, "view.appearance",
                     {"view.appearance.system", "view.appearance.light", "view.appearance.dark"},
                     chosen(p.theme, {"light", "dark"}, "view.appearance.", "system"));
    if (MenuItem* item = find_in_submenu(*view, "view.bubble-menu"); item && item->kind == MenuItemKind::Check)
      item->checked = p.show_bubble_menu;
  }
}

// Saving and applying are independent: a disk failure is only printed to stderr, and the menu and
// theme still change for this run.
void sync_menu_settings(AppHandle& app, const MenuSettingsPayload& payload) {
  std::optional<std::string> failure;
  if (auto path = desktop_settings_path(app); !path) {
    failure = "Failed to resolve app config directory";
  } else if (int err = create_dir_all(path->parent_path()); err != 0) {
    failure = "Create desktop settings directory: " + os_error_text(err);
  } else {
    // The directory must exist before this write, hence the order of the branches. The file is
    // replaced whole, so it holds this one key afterwards.
    std::string bytes = Json{{"rememberWindowState", payload.remember_window_state}}.dump(2);
    if (int werr = replace_file_whole(*path, bytes); werr != 0) failure = "Write desktop settings: " + os_error_text(werr);
  }
  if (failure) std::fprintf(stderr, "[settings] Failed to persist desktop settings: %s\n", failure->c_str());

  if (MenuBar* bar = app.menu_bar()) {
    apply_menu_settings(*bar, payload);
    app.menu_marks_changed();
  }
  app.follow_theme(payload.theme);
}

// Answers false only for a well-formed object whose rememberWindowState is the boolean false.
// Empty text, a missing key or a value such as "false" in quotes gives true.
bool parse_window_state_preference(const std::string& bytes) {
  if (bytes.empty()) return true;
  // The JSON library would skip a byte-order mark; the file format does not allow one.
  if (bytes.starts_with("\xEF\xBB\xBF")) return true;
  // Duplicate keys make the file invalid, as does anything but white space after the value.
  std::vector<std::set<std::string>> keys;
  bool duplicate = false;
  Json settings;
  try {
    // Each open object has its own set of names, so {"a":{"x":1},"b":{"x":2}} has no duplicate,
    // while x twice in one object counts at any depth. The callback returns true to keep every
    // value in the result.
    settings = Json::parse(bytes, [&](int, Json::parse_event_t event, Json& parsed) {
      if (event == Json::parse_event_t::object_start) keys.emplace_back();
      else if (event == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
      else if (event == Json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
        duplicate = true;
      return true;
    });
  } catch (const std::exception&) {
    return true;
  }
  if (duplicate || !settings.is_object()) return true;
  auto it = settings.find("rememberWindowState");
  if (it == settings.end()) return true;
  if (!it->is_boolean()) return true;
  return it->get<bool>();
}

// A failed read, as when no settings have been saved yet, gives the default of true.
bool read_window_state_preference(AppHandle& app) {
  auto path = desktop_settings_path(app);
  if (!path) return true;
  std::string text;
  if (file_system().read_file(*path, text) != 0) return true;
  return parse_window_state_preference(text);
}

}  // namespace velmor
