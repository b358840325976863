/*
 * Builds the menu bar as a tree of plain values and lets callers find items in it and move the
 * marks of its radio groups. Small builders each fill in one kind of item, and build_app_menu
 * nests their results into menus. The finders return pointers into the caller's own tree, which is
 * how set_radio_nested changes marks in place. Marks set while building are fixed defaults, so
 * other choices have to be applied after the bar is built.
 */
#include "shell/menu_model.h"

#include <utility>

namespace velmor {

namespace {

// Strings are taken by value and moved into the item, so temporaries are not copied. An omitted
// accelerator stays empty, which means none.
MenuItem plain(std::string id, std::string label, std::string accelerator = {}) {
  MenuItem item;
  item.kind = MenuItemKind::Plain;
  item.id = std::move(id);
  item.label = std::move(label);
  item.accelerator = std::move(accelerator);
  return item;
}

// Starts as a plain item without an accelerator, then changes the kind; `enabled` keeps its
// default of true.
MenuItem check(std::string id, std::string label, bool checked) {
  MenuItem item = plain(std::move(id), std::move(label));
  item.kind = MenuItemKind::Check;
  item.checked = checked;
  return item;
}

// A check item that is one choice of a group: the toolkit draws it as a radio item.
MenuItem radio(std::string id, std::string label, bool checked) {
  // The kind stays Check, which set_radio_nested tests for. Nothing here keeps a group down to one
  // checked member; that is up to whoever sets the marks.
  MenuItem item = check(std::move(id), std::move(label), checked);
  item.radio = true;
  return item;
}

// Has no id, and the finders skip empty ids, so a separator can't be looked up.
MenuItem separator() {
  MenuItem item;
  item.kind = MenuItemKind::Separator;
  return item;
}

// Identified by `standard` instead of an id, so a chosen standard item has no entry in the event
// table. Label and accelerator come from the two functions below, which keeps their wording in one
// place.
MenuItem standard(StandardItem kind, std::string_view app_name) {
  MenuItem item;
  item.kind = MenuItemKind::Standard;
  item.standard = kind;
  item.label = standard_item_label(kind, app_name);
  item.accelerator = standard_item_accelerator(kind);
  return item;
}

// An empty id is allowed for a menu that nobody needs to look up; the finders will not return it.
MenuItem submenu(std::string id, std::string title, std::vector<MenuItem> children) {
  MenuItem item;
  item.kind = MenuItemKind::Submenu;
  item.id = std::move(id);
  item.label = std::move(title);
  item.children = std::move(children);
  return item;
}

}  // namespace

std::string standard_item_label(StandardItem item, std::string_view app_name) {
  // Without a name the verb stands alone, with no trailing space: "Quit" and "Velmor" give "Quit
  // Velmor", "Quit" and "" give "Quit".
  auto with_name = [&](std::string_view verb) {
    return app_name.empty() ? std::string(verb) : std::string(verb) + " " + std::string(app_name);
  };
  switch (item) {
    case StandardItem::About: return with_name("About");
    case StandardItem::Quit: return with_name("Quit");
    case StandardItem::Cut: return "Cut";
    case StandardItem::Copy: return "Copy";
    case StandardItem::Paste: return "Paste";
    case StandardItem::SelectAll: return "Select All";
    case StandardItem::Minimize: return "Minimize";
    case StandardItem::Maximize: return "Zoom";
    case StandardItem::CloseWindow: return "Close Window";
    // Listed instead of using a default, so a compiler that checks enum switches can report a new
    // item that has no label.
    case StandardItem::None: break;
  }
  return {};
}

std::string standard_item_accelerator(StandardItem item) {
  switch (item) {
    case StandardItem::Quit: return "CmdOrCtrl+Q";
    case StandardItem::Cut: return "CmdOrCtrl+X";
    case StandardItem::Copy: return "CmdOrCtrl+C";
    case StandardItem::Paste: return "CmdOrCtrl+V";
    case StandardItem::SelectAll: return "CmdOrCtrl+A";
    case StandardItem::Minimize: return "CmdOrCtrl+M";
    case StandardItem::CloseWindow: return "CmdOrCtrl+W";
    // About, Maximize and None end here with no accelerator, and so would any item added to the
    // enum later.
    default: return {};
  }
}

MenuBar build_app_menu(std::string_view product_name) {
  using S = StandardItem;
  // Nested submenus are built before the menus that hold them.
  MenuItem font = submenu("format.font", "Font",
                          {radio("format.font.default", "System Default", true),
                           radio("format.font.lora", "Lora", false),
                           radio("format.font.newsreader", "Newsreader", false),
                           radio("format.font.dm-sans", "DM Sans", false),
                           radio("format.font.ibm-plex-mono", "IBM Plex Mono", false), separator(),
                           plain("format.font.size-bigger", "Bigger"), plain("format.font.size-smaller", "Smaller"),
                           plain("format.font.size-reset", "Reset Size")});
  // One member of each radio group starts checked: "System Default" for the font, "Standard" here
  // and "System" for the appearance.
  MenuItem width = submenu("view.width", "Page Width",
                           {radio("view.width.narrow", "Narrow", false), radio("view.width.standard", "Standard", true),
                            radio("view.width.wide", "Wide", false), radio("view.width.full", "Full Width", false)});
  MenuItem appearance =
      submenu("view.appearance", "Appearance",
              {radio("view.appearance.system", "System", true), radio("view.appearance.light", "Light", false),
               radio("view.appearance.dark", "Dark", false)});

  MenuBar bar;
  // The order of the push_back calls is the order of the menus in the bar. An empty product name
  // leaves this title empty and shortens the About and Quit labels.
  bar.menus.push_back(submenu("", std::string(product_name),
                              {standard(S::About, product_name), plain("app.check-updates", "Check for Updates…"),
                               separator(), plain("app.settings", "Settings…", "CmdOrCtrl+,"), separator(),
                               standard(S::Quit, product_name)}));
  bar.menus.push_back(submenu("", "File",
                              {plain("file.new-page", "New Note", "CmdOrCtrl+N"),
                               plain("file.new-folder", "New Folder", "CmdOrCtrl+Shift+N"), separator(),
                               plain("file.save", "Save", "CmdOrCtrl+S"), separator(),
                               plain("file.import-markdown", "Import Markdown…", "CmdOrCtrl+Shift+I"), separator(),
                               plain("file.export-page-pdf", "Print / Save as PDF…", "CmdOrCtrl+P"),
                               plain("file.export-page-markdown", "Export Note as Markdown…"),
                               plain("file.export-markdown", "Export All Markdown…", "CmdOrCtrl+Shift+E")}));
  bar.menus.push_back(submenu("edit", "Edit",
                              {plain("edit.undo", "Undo", "CmdOrCtrl+Z"),
                               plain("edit.redo", "Redo", "CmdOrCtrl+Shift+Z"), separator(),
                               standard(S::Cut, product_name), standard(S::Copy, product_name),
                               standard(S::Paste, product_name), separator(), standard(S::SelectAll, product_name),
                               separator(), check("edit.spellcheck", "Spell Check", true)}));
  // The font submenu is moved into the list, so `font` must not be used after this. Its group sits
  // one level below "format", which makes this menu the parent to pass to set_radio_nested.
  bar.menus.push_back(submenu(
      "format", "Format",
      {plain("format.bold", "Bold", "CmdOrCtrl+B"), plain("format.italic", "Italic", "CmdOrCtrl+I"),
       plain("format.underline", "Underline", "CmdOrCtrl+U"),
       plain("format.highlight", "Highlight", "CmdOrCtrl+Shift+H"), separator(),
       plain("format.clear", "Clear Formatting"), separator(), plain("format.paragraph", "Text"),
       plain("format.h1", "Heading 1"), plain("format.h2", "Heading 2"), plain("format.h3", "Heading 3"), separator(),
       plain("format.bullet-list", "Bulleted list"), plain("format.numbered-list", "Numbered List"),
       plain("format.checklist", "To-do list"), plain("format.quote", "Quote"),
       plain("format.separator", "Divider"), separator(), std::move(font)}));
  // Page width and appearance are both groups directly under "view", and both locals are given up
  // here.
  bar.menus.push_back(submenu("view", "View",
                              {plain("view.zoom-in", "Zoom In", "CmdOrCtrl+="),
                               plain("view.zoom-out", "Zoom Out", "CmdOrCtrl+-"),
                               plain("view.zoom-reset", "Actual Size", "CmdOrCtrl+0"), separator(), std::move(width),
                               std::move(appearance), separator(),
                               check("view.bubble-menu", "Formatting Toolbar", true)}));
  bar.menus.push_back(submenu("", "Window",
                              {standard(S::Minimize, product_name), standard(S::Maximize, product_name), separator(),
                               standard(S::CloseWindow, product_name)}));
  return bar;
}

// The empty check matters: without it, a search for "" would return the first separator.
MenuItem* find_in_submenu(MenuItem& submenu, std::string_view id) {
  for (auto& child : submenu.children)
    if (!child.id.empty() && child.id == id) return &child;
  return nullptr;
}

// The pointer refers into `bar.menus`, so adding or removing menus afterwards can invalidate it.
MenuItem* find_top_level(MenuBar& bar, std::string_view id) {
  for (auto& menu : bar.menus)
    if (!menu.id.empty() && menu.id == id) return &menu;
  return nullptr;
}

// With the "view" menu as parent, group "view.appearance" and chosen "view.appearance.dark", Dark
// becomes checked while System and Light are cleared, provided all three are in `members`.
void set_radio_nested(MenuItem& parent, std::string_view group_id, const std::vector<std::string_view>& members,
                      std::string_view chosen) {
  MenuItem* group = find_in_submenu(parent, group_id);
  // An unknown group, or an id that belongs to something other than a submenu, changes nothing.
  if (!group || group->kind != MenuItemKind::Submenu) return;
  for (auto member_id : members) {
    MenuItem* member = find_in_submenu(*group, member_id);
    // Ids that are not in the group and items that carry no mark, such as
    // "format.font.size-reset", are passed over.
    if (!member || member->kind != MenuItemKind::Check) continue;
    // Compares whole ids, so "dark" alone matches nothing and clears every listed member. Members
    // left out of the list keep their marks, which could leave two checked.
    member->checked = member->id == chosen;
  }
}

}  // namespace velmor
