#pragma once
// Turns a chosen menu item into the interface's "menu-" event.
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/app_handle.h"

namespace velmor {

// Where a chosen item's event goes. Every window shows its own menu bar, so an item that acts
// on a page acts on the page of the window whose menu (or accelerator) was used; the
// workspace's commands and the preferences belong to the program and reach every window.
enum class MenuScope {
  Window,     // the window whose menu was used: formatting, undo/redo, save, export of its note, zoom
  Workspace,  // every window; the main window acts and is brought forward when another window asked
  Program,    // every window: the preferences, which every window follows
};

struct MenuEvent {
  std::string name;
  Json payload;  // null, a text or +1/-1
  MenuScope scope = MenuScope::Program;
};

// The event for a menu item id, or nothing for ids that are not the program's own items.
std::optional<MenuEvent> menu_event_for(std::string_view item_id);

// Emits the item's event as its scope says, for the menu of the window `window_label` ("" for
// no window in particular: then every window); unknown ids send nothing.
void handle_menu_event(AppHandle& app, std::string_view item_id, std::string_view window_label = {});

}  // namespace velmor
