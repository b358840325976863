#pragma once
// Turns a chosen menu item into the interface's "menu-" event.
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/app_handle.h"

namespace velmor {

struct MenuEvent {
  std::string name;
  Json payload;  // null, a text or +1/-1
};

// The event for a menu item id, or nothing for ids that are not the program's own items.
std::optional<MenuEvent> menu_event_for(std::string_view item_id);

// Emits the item's event to every window; unknown ids send nothing.
void handle_menu_event(AppHandle& app, std::string_view item_id);

}  // namespace velmor
