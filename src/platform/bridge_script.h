#pragma once
// The script the host injects at document start into the top frame of every window: it
// defines `window.__VELMOR__` (label, post, subscribe), the page's only way to native code. The
// secret is fresh for every page load and lives only in the bridge's closure; messages are built
// from objects without a prototype through functions taken at injection, so no setter or getter
// a page adds ever sees it. Names holding a lone UTF-16 surrogate are refused before posting.
#include <string>
#include <string_view>

namespace velmor::platform {

// The name of the script-message handler the bridge posts to.
inline constexpr const char* kIpcHandlerName = "ipc";
// The global through which the host hands events to the bridge.
inline constexpr const char* kEventDeliveryFunction = "__VELMOR_EVENT__";

// A fresh secret for one page load: 64 hexadecimal digits.
std::string new_bridge_secret();
// Compared in constant time; an empty expected secret matches nothing.
bool bridge_secret_matches(std::string_view expected, std::string_view given);

// The bridge for the window with this label; it sends the secret with every message.
std::string bridge_script(std::string_view window_label, std::string_view secret);

}  // namespace velmor::platform
