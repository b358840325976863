#pragma once
// The toolkit-independent steps of start-up: the storage layout, the window-state preference,
// the application state and the cloud status cache. It also subscribes sync's recent-write map
// to the state's write notices, once, so the change watcher's echo filter knows our own writes.
// The host runs these inside its setup step and then does its own window and shortcut steps.
#include <memory>
#include <string>
#include <variant>

#include "shell/app_error.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

// Creates `versions` inside the application data directory, with its parents.
Status ensure_app_storage_layout(const fs::path& app_data_dir);

struct CoreSetup {
  std::unique_ptr<AppState> state;
  bool remember_window_state = true;
};

// Setup steps 1 to 6; an error text is fatal.
std::variant<CoreSetup, std::string> run_core_setup(AppHandle& app);

}  // namespace velmor
