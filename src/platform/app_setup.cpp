#include "platform/app_setup.h"

#include <system_error>

#include "platform/asset_access.h"
#include "platform/global_shortcut.h"
#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/window_state.h"
#include "shell/setup.h"

namespace velmor::platform {

namespace {

constexpr int kMainWindowMinWidth = 600;
constexpr int kMainWindowMinHeight = 600;

// The default data directory lies under ~/.local/share, a hidden component no scope pattern
// crosses; its vault's image store must still be served.
void admit_data_directory(const fs::path& data_dir) {
  std::error_code error;
  fs::path canonical = fs::canonical(data_dir, error);
  if (!error) admit_asset_root(canonical);
}

}  // namespace

std::optional<std::string> run_setup(Host& host) {
  auto core = run_core_setup(host);
  if (auto* fatal = std::get_if<std::string>(&core)) return *fatal;
  CoreSetup& setup = std::get<CoreSetup>(core);
  admit_data_directory(setup.state->app_data_dir);
  host.manage_state(std::move(setup.state));

  HostWindow* main = host.find_window("main");
  if (!main) main = host.find_window("primary");
  if (main) {
    main->set_min_size(kMainWindowMinWidth, kMainWindowMinHeight);
    if (setup.remember_window_state) restore_saved_window_state(*main);
  }
  register_global_new_note_shortcut(host);
  return std::nullopt;
}

}  // namespace velmor::platform
