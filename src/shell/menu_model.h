#pragma once
// The native menu bar as plain data: every menu, item id, label, accelerator and check mark.
// The host renders it with its toolkit; tests inspect it without a display.
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

enum class MenuItemKind { Submenu, Plain, Check, Separator, Standard };

// The system's own items; the renderer supplies their labels, accelerators and actions. The
// macOS application menu's Services, Hide, Hide Others and Show All have no counterpart on the
// Linux desktop and are not in the menu.
enum class StandardItem {
  None,
  About,
  Quit,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Maximize,
  CloseWindow,
};

struct MenuItem {
  MenuItemKind kind = MenuItemKind::Plain;
  std::string id;           // empty for separators, standard items and submenus without a fixed id
  std::string label;        // for standard items: the label as shown (mnemonic marks removed)
  std::string accelerator;  // "CmdOrCtrl+Shift+N"; empty when none
  bool enabled = true;
  bool checked = false;
  bool radio = false;       // check items only: a member of an emulated radio group, drawn as a radio
  StandardItem standard = StandardItem::None;
  std::vector<MenuItem> children;  // submenus only
};

struct MenuBar {
  std::vector<MenuItem> menus;  // application menu, File, Edit, Format, View, Window
};

MenuBar build_app_menu(std::string_view product_name);

// The first direct child with this id, or nullptr; never descends into nested submenus.
MenuItem* find_in_submenu(MenuItem& submenu, std::string_view id);
// The top-level submenu with this fixed id, or nullptr.
MenuItem* find_top_level(MenuBar& bar, std::string_view id);

// Sets an emulated radio group: members in `members` that are check items are checked when
// their id equals `chosen` and unchecked otherwise.
void set_radio_nested(MenuItem& parent, std::string_view group_id, const std::vector<std::string_view>& members,
                      std::string_view chosen);

// The standard items' labels as shown: "About Velmor", "Cut", "Close Window", …
std::string standard_item_label(StandardItem item, std::string_view app_name);
std::string standard_item_accelerator(StandardItem item);

}  // namespace velmor
