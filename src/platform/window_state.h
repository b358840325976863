#pragma once
// The saved size, position, maximised and full-screen state of the main window ("main" or
// "primary"; editor windows are never tracked), kept in window-state.json in the data
// directory. Saving happens on request; nothing is applied unless setup asks for it.
#include <optional>
#include <string>
#include <string_view>

namespace velmor::platform {

class Host;
class HostWindow;

bool window_state_tracked(std::string_view label);

// Follows the window's size and position while it is neither maximised nor full screen, so the
// state saved for a maximised window keeps the geometry it returns to.
void track_window_geometry(HostWindow& window);

// Saves every tracked window that is open; the error text when the file cannot be written.
std::optional<std::string> save_tracked_window_states(Host& host);

// Failures are ignored: the configured geometry then stands.
void restore_saved_window_state(HostWindow& window);

}  // namespace velmor::platform
