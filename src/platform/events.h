#pragma once
// Events from native code and from other windows, handed to a page's bridge. A page receives
// them once it has said it is ready; until then they wait in its window's queue.
#include <string_view>

#include "json/json.h"

namespace velmor::platform {

class HostWindow;

// Main thread only.
void deliver_event(HostWindow& window, std::string_view event, const Json& payload);
// The page subscribed: deliver what waited, in order.
void mark_page_ready(HostWindow& window);
// A new document starts not ready.
void watch_page_loads(HostWindow& window);

// Event names as the interface uses them: letters, digits, "-", "/", ":" and "_".
bool event_name_valid(std::string_view event);

}  // namespace velmor::platform
