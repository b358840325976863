#pragma once
// The setup step, run once on the main thread after the main window exists: the core's steps
// (storage layout, window-state preference, application state, cloud status), then the main
// window's minimum size and saved geometry, then the global shortcut.
#include <optional>
#include <string>

namespace velmor::platform {

class Host;

// Nothing on success, else the fatal message.
std::optional<std::string> run_setup(Host& host);

}  // namespace velmor::platform
