/*
 * Turns a key press into an event for the interface and sees to it that a hidden or minimized
 * window gets shown. For a visible window the event is all. Otherwise reveal_pending is set, the
 * event goes out and a timer starts; the interface's ready signal and the timer then compete, and
 * the one that finds the flag still set reveals the window. If the event or the timer cannot be
 * started, the window is revealed at once.
 */
#include "shell/global_shortcut.h"

#include <cstdio>
#include <thread>

#include "shell/window_lifecycle.h"

namespace velmor {

namespace {

// Empty until a test sets it, and an empty starter makes the scheduler use a detached thread.
ThreadStarter& fallback_starter() {
  static ThreadStarter starter;
  return starter;
}

bool start_detached(std::function<void()> body) {
  try {
    // The constructor throws system_error when the system cannot provide a thread, which becomes a
    // plain false here.
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The fallback's attempt: on the main thread, where window operations run.
void fallback_reveal(AppHandle& app, AppState& state) {
  if (!state.reveal_pending) return;
  RevealOutcome outcome = reveal_main_window(app);
  if (auto* error = std::get_if<RevealError>(&outcome))
    std::fprintf(stderr, "[shortcut] failed to reveal main window from timeout fallback: %s\n", error->text.c_str());
  // Cleared even after a failed reveal; a flag left set would make the handler ignore every later
  // press.
  state.reveal_pending = false;
}

}  // namespace

void register_global_new_note_shortcut(AppHandle& app, AppState& state) {
  AppHandle* handle = &app;
  AppState* s = &state;
  // The callback keeps bare pointers, so the app handle and the state must outlive the
  // registration.
  if (auto error = app.register_global_shortcut([handle, s](bool pressed) { handle_global_shortcut(*handle, *s, pressed); }))
    std::fprintf(stderr, "[shortcut] failed to register Ctrl+Cmd+O: %s\n", error->c_str());
}

void unregister_global_new_note_shortcut(AppHandle& app) {
  if (auto error = app.unregister_global_shortcuts())
    std::fprintf(stderr, "[shortcut] failed to unregister global shortcuts: %s\n", error->c_str());
}

bool emit_global_new_note_event(AppHandle& app, bool reveal_when_ready) {
  try {
    app.emit_all("velmor:global-new-note", Json{{"revealWhenReady", reveal_when_ready}});
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[shortcut] failed to emit global new-note event for Ctrl+Cmd+O: %s\n", e.what());
    return false;
  }
}

void handle_global_shortcut(AppHandle& app, AppState& state, bool pressed) {
  if (!pressed) {
    state.shortcut_key_down = false;
    return;
  }
  // Sets the latch and reads its old value in one step: the first press gets false and goes on,
  // repeats get true until a release clears it.
  if (state.shortcut_key_down.exchange(true)) return;  // auto-repeat, or a lost release
  if (state.app_exiting) return;

  AppWindow* window = app.main_window();
  if (!window) {
    std::fputs("[shortcut] main window not found for Ctrl+Cmd+O\n", stderr);
    return;
  }
  bool visible = window->is_visible();
  bool minimized = window->is_minimized();
  // A reveal is already under way, and a second press would send another event and start another
  // timer.
  if (state.reveal_pending) return;

  if (visible && !minimized) {
    emit_global_new_note_event(app, false);
    return;
  }
  // Set before the event is sent, because signal_ready_to_reveal ignores a signal that finds the
  // flag clear.
  state.reveal_pending = true;
  if (emit_global_new_note_event(app, true)) {
    schedule_global_new_note_reveal_timeout(app, state, std::chrono::milliseconds(500), fallback_starter());
    return;
  }
  // The interface never got the event, so no ready signal can be expected and the window is
  // revealed directly.
  state.reveal_pending = false;
  RevealOutcome outcome = reveal_main_window(app);
  if (std::holds_alternative<NoWindow>(outcome))
    std::fputs("[shortcut] main window not found while recovering failed hidden event emit\n", stderr);
  else if (auto* error = std::get_if<RevealError>(&outcome))
    std::fprintf(stderr, "[shortcut] failed to reveal main window after hidden event emit failure: %s\n",
                 error->text.c_str());
}

void schedule_global_new_note_reveal_timeout(AppHandle& app, AppState& state, std::chrono::milliseconds delay,
                                             const ThreadStarter& start_thread) {
  AppHandle* handle = &app;
  AppState* s = &state;
  auto body = [handle, s, delay]() {
    std::this_thread::sleep_for(delay);
    // An early look that saves a trip to the main thread. fallback_reveal checks again there,
    // since the ready signal may arrive in between.
    if (!s->reveal_pending) return;
    handle->run_on_main([handle, s]() { fallback_reveal(*handle, *s); });
  };
  bool started = start_thread ? start_thread(body) : start_detached(body);
  if (!started) {
    // Without the fallback nothing would ever show the window: reveal it now instead.
    std::fputs("[shortcut] failed to spawn reveal fallback thread; revealing now\n", stderr);
    fallback_reveal(app, state);
  }
}

void set_reveal_fallback_starter_for_testing(ThreadStarter starter) { fallback_starter() = std::move(starter); }

void signal_ready_to_reveal(AppHandle& app, AppState& state) {
  if (!state.reveal_pending) return;
  RevealOutcome outcome = reveal_main_window(app);
  if (auto* error = std::get_if<RevealError>(&outcome)) {
    std::fprintf(stderr, "[shortcut] failed to reveal main window after frontend-ready signal: %s\n",
                 error->text.c_str());
    // The flag stays set after a failure, so the timer's attempt still takes place.
    return;
  }
  state.reveal_pending = false;
}

}  // namespace velmor
