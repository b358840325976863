#pragma once
// The script the host injects at document start into the top frame of every window: it
// defines `window.__VELMOR__` (label, post, subscribe), the page's only way to native code.
#include <string>
#include <string_view>

namespace velmor::platform {

// The name of the script-message handler the bridge posts to.
inline constexpr const char* kIpcHandlerName = "ipc";
// The global through which the host hands events to the bridge.
inline constexpr const char* kEventDeliveryFunction = "__VELMOR_EVENT__";

// The bridge for the window with this label.
std::string bridge_script(std::string_view window_label);

}  // namespace velmor::platform
