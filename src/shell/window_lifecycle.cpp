/*
 * Keeps the main window for reuse: a close request hides it and a reopen brings it back. The
 * app_exiting flag links the handlers: on_exit_requested and on_exit set it, after which
 * on_close_requested lets the close go ahead.
 */
#include "shell/window_lifecycle.h"

#include <cstdio>

#include "shell/global_shortcut.h"

namespace velmor {

RevealOutcome reveal_main_window(AppHandle& app) {
  AppWindow* window = app.main_window();
  if (!window) return NoWindow{};
  // The steps run in order and the first failure ends them; a window already visible or not
  // minimised skips that step.
  if (!window->is_visible() && !window->show()) return RevealError{"the window could not be shown"};
  if (window->is_minimized() && !window->unminimize()) return RevealError{"the window could not be unminimised"};
  if (!window->set_focus()) return RevealError{"the window could not be focused"};
  return window;
}

void on_exit_requested(AppState& state) {
  state.app_exiting = true;
  state.reveal_pending = false;
}

void on_exit(AppHandle& app, AppState& state) {
  state.app_exiting = true;
  state.reveal_pending = false;
  unregister_global_new_note_shortcut(app);
}

bool on_close_requested(AppHandle& app, AppState& state, std::string_view window_label) {
  if (window_label != "main" && window_label != "primary") return false;
  if (state.app_exiting) return false;
  // The state is saved while the window is still shown; a failure is logged and does not stop the
  // hiding.
  if (auto error = app.save_window_state())
    std::fprintf(stderr, "[window] failed to persist main window state before hide: %s\n", error->c_str());
  AppWindow* window = app.window(window_label);
  if (!window) {
    std::fputs("[window] main window not found while handling close request\n", stderr);
    // The close is prevented even with no window to hide, as it is when hide fails below.
    return true;
  }
  if (!window->hide()) std::fputs("[window] failed to hide main window on close: the window could not be hidden\n", stderr);
  return true;
}

void on_reopen(AppHandle& app) {
  RevealOutcome outcome = reveal_main_window(app);
  if (auto* error = std::get_if<RevealError>(&outcome))
    std::fprintf(stderr, "[window] failed to reveal main window on Dock reopen: %s\n", error->text.c_str());
}

}  // namespace velmor
