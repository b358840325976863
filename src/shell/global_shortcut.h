#pragma once
// The system-wide new-note shortcut (Control+Super+O here): the press latch, the pending
// reveal, the event to the interface and the 500 ms fallback.
#include <chrono>
#include <functional>

#include "shell/app_handle.h"
#include "shell/app_state.h"

namespace velmor {

void register_global_new_note_shortcut(AppHandle& app, AppState& state);
void unregister_global_new_note_shortcut(AppHandle& app);

// One press (true) or release (false) of the shortcut.
void handle_global_shortcut(AppHandle& app, AppState& state, bool pressed);

bool emit_global_new_note_event(AppHandle& app, bool reveal_when_ready);

// Starts the fallback; `start_thread` is the seam tests use to simulate a failed start. It
// answers false when no thread could be started.
using ThreadStarter = std::function<bool(std::function<void()>)>;
void schedule_global_new_note_reveal_timeout(AppHandle& app, AppState& state,
                                             std::chrono::milliseconds delay = std::chrono::milliseconds(500),
                                             const ThreadStarter& start_thread = {});

void signal_ready_to_reveal(AppHandle& app, AppState& state);

// Test seam: how the shortcut handler starts its fallback (empty: a detached thread).
void set_reveal_fallback_starter_for_testing(ThreadStarter starter);

}  // namespace velmor
