#pragma once
// The main window is never destroyed while the program runs: closing hides it, a second launch
// brings it back, and exiting switches hide-on-close and the shortcut off.
#include <string>
#include <string_view>
#include <variant>

#include "shell/app_handle.h"
#include "shell/app_state.h"

namespace velmor {

struct NoWindow {};
struct RevealError {
  std::string text;
};
using RevealOutcome = std::variant<NoWindow, AppWindow*, RevealError>;

// Shows, unminimises and focuses the main window ("main", else "primary").
RevealOutcome reveal_main_window(AppHandle& app);

// Run events. `on_close_requested` answers whether the close must be prevented.
void on_exit_requested(AppState& state);
void on_exit(AppHandle& app, AppState& state);
bool on_close_requested(AppHandle& app, AppState& state, std::string_view window_label);
void on_reopen(AppHandle& app);

}  // namespace velmor
