/*
 * Assembles the application state and connects sync to it. run_core_setup stops with an error text
 * if the data directory cannot be resolved or prepared; later steps return no error from here. The
 * state comes before the notice subscription and the iCloud calls because they take a reference to
 * it.
 */
#include "startup/setup.h"

#include <fmt/format.h>

#include "shell/desktop_settings.h"
#include "shell/fs_util.h"
#include "order/local_data_reset.h"
#include "sync/change_watcher.h"
#include "sync/icloud_status.h"
#include "sync/recent_writes.h"
#include "sync/sync_folder_choice.h"

namespace velmor {

Status ensure_app_storage_layout(const fs::path& app_data_dir) {
  if (int err = create_dir_all(app_data_dir / "versions"); err != 0)
    return io_error_text("Failed to create versions directory", os_error_text(err));
  return ok_status();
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
  keep_recent_writes_from_notices(*setup.state);
  // Hands the reset code a function to call, so it can stop the watcher through the hook.
  set_reset_watcher_stop_hook(stop_icloud_watcher);
  DirResult config = app.app_config_dir();
  // A missing config directory is not fatal: sync gets nullopt for it, along with the data
  // directory.
  set_sync_folder_config_dir(std::holds_alternative<fs::path>(config) ? std::optional(std::get<fs::path>(config)) : std::nullopt,
                             data_dir);
  initialize_icloud_status_cache(app, *setup.state);
  warm_icloud_container_best_effort(app, *setup.state);
  return setup;
}

}  // namespace velmor
