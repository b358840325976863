/*
 * Runs the core setup and, unless it fails with a message, hands its state to the host, prepares
 * the main window and registers the shortcut. A missing main window skips only the window steps.
 */
#include "platform/app_setup.h"

#include "config/asset_scope.h"
#include "platform/global_shortcut.h"
#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/window_state.h"
#include "startup/setup.h"

namespace velmor::platform {

namespace {

constexpr int kMainWindowMinWidth = 600;
constexpr int kMainWindowMinHeight = 600;

}  // namespace

std::optional<std::string> run_setup(Host& host) {
  auto core = run_core_setup(host);
  if (auto* fatal = std::get_if<std::string>(&core)) return *fatal;
  CoreSetup& setup = std::get<CoreSetup>(core);
  // Must come before the move below, which gives setup.state away.
  refresh_asset_scope(*setup.state);
  host.manage_state(std::move(setup.state));

  HostWindow* main = host.find_window("main");
  if (!main) main = host.find_window("primary");
  if (main) {
    main->set_min_size_floor(kMainWindowMinWidth, kMainWindowMinHeight);
    if (setup.remember_window_state) restore_saved_window_state(*main);
  }
  register_global_new_note_shortcut(host);
  return std::nullopt;
}

}  // namespace velmor::platform
