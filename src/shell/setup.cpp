/*
 * Turns the application's directories into a ready CoreSetup. run_core_setup resolves the data
 * directory and creates `versions` in it; if either step fails, its text comes back instead of a
 * setup. AppState is then built on that directory and handed to the two iCloud calls. Reading the
 * window preference is not fatal: it falls back to true.
 */
#include "shell/setup.h"

#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "shell/fs_util.h"
#include "sync/icloud_status.h"

namespace velmor {

Status ensure_app_storage_layout(const fs::path& app_data_dir) {
  if (int err = create_dir_all(app_data_dir / "versions"); err != 0)
    return io_error_text("Failed to create versions directory", os_error_text(err));
  return ok_status();
}

bool read_window_state_preference(AppHandle& app) {
  DirResult dir = app.app_config_dir();
  if (!std::holds_alternative<fs::path>(dir)) return true;
  std::ifstream in(std::get<fs::path>(dir) / "desktop-settings.json", std::ios::binary);
  if (!in) return true;
  std::stringstream text;
  text << in.rdbuf();
  try {
    Json settings = Json::parse(text.str());
    auto it = settings.find("rememberWindowState");
    // Only a real boolean counts: `{"rememberWindowState": 0}` gives true, and so does text that
    // does not parse, whose exception ends in the empty handler.
    if (settings.is_object() && it != settings.end() && it->is_boolean()) return it->get<bool>();
  } catch (const std::exception&) {
  }
  return true;
}

std::variant<CoreSetup, std::string> run_core_setup(AppHandle& app) {
  DirResult resolved = app.app_data_dir();
  if (auto* error = std::get_if<std::string>(&resolved))
    return fmt::format("Failed to resolve app data dir: {}", *error);
  fs::path data_dir = std::get<fs::path>(resolved);
  if (auto layout = ensure_app_storage_layout(data_dir); !layout) return layout.error().message;

  CoreSetup setup;
  setup.remember_window_state = read_window_state_preference(app);
  setup.state = std::make_unique<AppState>(data_dir);
  initialize_icloud_status_cache(app, *setup.state);
  warm_icloud_container_best_effort(app, *setup.state);
  return setup;
}

}  // namespace velmor
