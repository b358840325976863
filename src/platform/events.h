#pragma once
// Events from native code and from other windows, handed to a page's bridge. A page receives
// them once it has said it is ready; until then they wait in its window's queue.
#include <string>
#include <string_view>

#include "json/json.h"

namespace velmor::platform {

class HostWindow;

// The payload as the page receives it: compact, written by the project's writer.
std::string event_payload_text(const OrderedJson& payload);

// Main thread only.
void deliver_event(HostWindow& window, std::string_view event, const std::string& payload_text);
// A record would convert to text through the JSON library's string cast, which throws: write it
// with event_payload_text first.
void deliver_event(HostWindow& window, std::string_view event, const Json& payload) = delete;
void deliver_event(HostWindow& window, std::string_view event, const OrderedJson& payload) = delete;
// The page subscribed: deliver what waited, in order.
void mark_page_ready(HostWindow& window);
// A new document starts not ready.
void watch_page_loads(HostWindow& window);

// Event names as the interface uses them: letters, digits, "-", "/", ":" and "_".
bool event_name_valid(std::string_view event);

}  // namespace velmor::platform
