#pragma once
// Restoring the main window's saved size, position, maximised and full-screen state.
namespace velmor::platform {

class HostWindow;

// Failures are ignored: the configured geometry then stands.
void restore_saved_window_state(HostWindow& window);

}  // namespace velmor::platform
