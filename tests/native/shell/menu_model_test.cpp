// The menu bar model against its tables, and the id-to-event table; no display needed.
#include <gtest/gtest.h>

#include <set>

#include "shell/menu_events.h"
#include "shell/menu_model.h"
#include "support/fake_app.h"

namespace velmor {
namespace {

// Checks the menu tree from build_app_menu by turning items into lines of text, then checks that
// item ids lead to the right events and windows. describe writes one item as kind, id, label, mark
// and accelerator, so a mismatch shows up as readable text; describe_children does so for one
// level of a menu. The event tests use menu_event_for for the table itself and handle_menu_event
// with a FakeAppHandle, which records what is emitted. The two halves meet where the tree is
// walked to prove that each of its plain and check items has an event.
std::string describe(const MenuItem& item) {
  switch (item.kind) {
    case MenuItemKind::Separator: return "---";
    // Children are not printed, so each submenu needs its own comparison. A submenu without an id
    // leaves two blanks in a row, as in "submenu  File".
    case MenuItemKind::Submenu: return "submenu " + item.id + " " + item.label;
    // The id is left out for this kind. The accelerator brings its own leading blank, so an item
    // without one gets no trailing blank.
    case MenuItemKind::Standard: return "standard " + item.label + (item.accelerator.empty() ? "" : " " + item.accelerator);
    case MenuItemKind::Check:
      // The mark is printed in both states, so a table also pins which items start unchecked.
      return (item.radio ? "radio " : "check ") + item.id + " " + item.label + (item.checked ? " [x]" : " [ ]") +
             (item.accelerator.empty() ? "" : " " + item.accelerator);
    case MenuItemKind::Plain: return "plain " + item.id + " " + item.label + (item.accelerator.empty() ? "" : " " + item.accelerator);
  }
  // The cases above return for the five kinds they name; this gives an empty string for a value
  // outside them.
  return {};
}

// Goes one level deep and keeps the order, separators included, so moving an item fails a test
// just as removing one does.
std::vector<std::string> describe_children(const MenuItem& menu) {
  std::vector<std::string> out;
  for (const auto& child : menu.children) out.push_back(describe(child));
  return out;
}

// The order matters beyond this test, since the next one reaches the menus by index: 0 is the
// program's menu, 1 File, 2 Edit, 3 Format, 4 View and 5 Window.
TEST(MenuModel, TopLevelMenusInOrder) {
  MenuBar bar = build_app_menu("Velmor");
  std::vector<std::string> top;
  for (const auto& m : bar.menus) top.push_back(describe(m));
  EXPECT_EQ(top, (std::vector<std::string>{"submenu  Velmor", "submenu  File", "submenu edit Edit", "submenu format Format",
                                           "submenu view View", "submenu  Window"}));
}

// Compares whole menus, so adding, renaming or moving an item in the model means changing its
// table here too.
TEST(MenuModel, EveryMenuMatchesItsTable) {
  MenuBar bar = build_app_menu("Velmor");
  // The name passed to build_app_menu appears in the menu's title and in its About and Quit items.
  EXPECT_EQ(describe_children(bar.menus[0]),
            (std::vector<std::string>{"standard About Velmor", "plain app.check-updates Check for Updates…", "---",
                                      "plain app.settings Settings… CmdOrCtrl+,", "---",
                                      "standard Quit Velmor CmdOrCtrl+Q"}));
  EXPECT_EQ(describe_children(bar.menus[1]),
            (std::vector<std::string>{"plain file.new-page New Note CmdOrCtrl+N",
                                      "plain file.new-folder New Folder CmdOrCtrl+Shift+N", "---",
                                      "plain file.save Save CmdOrCtrl+S", "---",
                                      "plain file.import-markdown Import Markdown… CmdOrCtrl+Shift+I", "---",
                                      "plain file.export-page-pdf Print / Save as PDF… CmdOrCtrl+P",
                                      "plain file.export-page-markdown Export Note as Markdown…",
                                      "plain file.export-markdown Export All Markdown… CmdOrCtrl+Shift+E"}));
  // Undo and Redo are plain items with ids and so go through the event table, while Cut, Copy,
  // Paste and Select All are standard items and have no event there.
  EXPECT_EQ(describe_children(bar.menus[2]),
            (std::vector<std::string>{"plain edit.undo Undo CmdOrCtrl+Z", "plain edit.redo Redo CmdOrCtrl+Shift+Z", "---",
                                      "standard Cut CmdOrCtrl+X", "standard Copy CmdOrCtrl+C",
                                      "standard Paste CmdOrCtrl+V", "---", "standard Select All CmdOrCtrl+A", "---",
                                      "check edit.spellcheck Spell Check [x]"}));
  EXPECT_EQ(describe_children(bar.menus[3]),
            (std::vector<std::string>{
                "plain format.bold Bold CmdOrCtrl+B", "plain format.italic Italic CmdOrCtrl+I",
                "plain format.underline Underline CmdOrCtrl+U", "plain format.highlight Highlight CmdOrCtrl+Shift+H",
                "---", "plain format.clear Clear Formatting", "---", "plain format.paragraph Text",
                "plain format.h1 Heading 1", "plain format.h2 Heading 2", "plain format.h3 Heading 3", "---",
                "plain format.bullet-list Bulleted list", "plain format.numbered-list Numbered List",
                "plain format.checklist To-do list", "plain format.quote Quote", "plain format.separator Divider", "---",
                "submenu format.font Font"}));
  // Relies on the Font submenu being the last item of Format. One of its five radio items starts
  // marked, and the three size items below are plain.
  EXPECT_EQ(describe_children(bar.menus[3].children.back()),
            (std::vector<std::string>{"radio format.font.default System Default [x]", "radio format.font.lora Lora [ ]",
                                      "radio format.font.newsreader Newsreader [ ]", "radio format.font.dm-sans DM Sans [ ]",
                                      "radio format.font.ibm-plex-mono IBM Plex Mono [ ]", "---",
                                      "plain format.font.size-bigger Bigger", "plain format.font.size-smaller Smaller",
                                      "plain format.font.size-reset Reset Size"}));
  // A reference into `bar`, which has to stay alive and unchanged while it is used.
  const MenuItem& view = bar.menus[4];
  EXPECT_EQ(describe_children(view),
            (std::vector<std::string>{"plain view.zoom-in Zoom In CmdOrCtrl+=", "plain view.zoom-out Zoom Out CmdOrCtrl+-",
                                      "plain view.zoom-reset Actual Size CmdOrCtrl+0", "---",
                                      "submenu view.width Page Width", "submenu view.appearance Appearance", "---",
                                      "check view.bubble-menu Formatting Toolbar [x]"}));
  // Separators count towards the index: three zoom items are 0 to 2, the separator is 3, so Page
  // Width is 4 and Appearance is 5.
  EXPECT_EQ(describe_children(view.children[4]),
            (std::vector<std::string>{"radio view.width.narrow Narrow [ ]", "radio view.width.standard Standard [x]",
                                      "radio view.width.wide Wide [ ]", "radio view.width.full Full Width [ ]"}));
  EXPECT_EQ(describe_children(view.children[5]),
            (std::vector<std::string>{"radio view.appearance.system System [x]", "radio view.appearance.light Light [ ]",
                                      "radio view.appearance.dark Dark [ ]"}));
  EXPECT_EQ(describe_children(bar.menus[5]),
            (std::vector<std::string>{"standard Minimize CmdOrCtrl+M", "standard Zoom", "---",
                                      "standard Close Window CmdOrCtrl+W"}));
}

TEST(MenuModel, LookupsFindOnlyFixedIdsAndDirectChildren) {
  MenuBar bar = build_app_menu("Velmor");
  EXPECT_NE(find_top_level(bar, "edit"), nullptr);
  EXPECT_NE(find_top_level(bar, "format"), nullptr);
  EXPECT_NE(find_top_level(bar, "view"), nullptr);
  EXPECT_EQ(find_top_level(bar, ""), nullptr);
  // The File menu's items have ids that begin with "file.", but the menu itself has none and
  // cannot be looked up.
  EXPECT_EQ(find_top_level(bar, "file"), nullptr);
  // The earlier expectation on "format" does not stop the test, so this relies on the lookup
  // succeeding; the reference points into `bar`.
  MenuItem& format = *find_top_level(bar, "format");
  EXPECT_EQ(find_in_submenu(format, "format.font.lora"), nullptr);  // nested, not direct
  EXPECT_NE(find_in_submenu(format, "format.font"), nullptr);
}

// The model starts with Standard marked. Choosing Wide must clear that mark as well as set its
// own, so the marks go from false, true, false, false to false, false, true, false.
TEST(MenuModel, RadioGroupSetsExactlyTheChosenMember) {
  MenuBar bar = build_app_menu("Velmor");
  MenuItem& view = *find_top_level(bar, "view");
  // The caller names the submenu, all members of the group and the one to mark; the group sits one
  // level below `view`.
  set_radio_nested(view, "view.width", {"view.width.narrow", "view.width.standard", "view.width.wide", "view.width.full"},
                   "view.width.wide");
  std::vector<bool> marks;
  for (const auto& item : find_in_submenu(view, "view.width")->children) marks.push_back(item.checked);
  EXPECT_EQ(marks, (std::vector<bool>{false, false, true, false}));
  // A group id that is not a submenu does nothing.
  set_radio_nested(view, "view.bubble-menu", {"view.bubble-menu"}, "x");
  // The item starts checked and is a check item, not a submenu. Had the call treated it as a group
  // member, "x" would not have matched and the mark would be gone.
  EXPECT_TRUE(find_in_submenu(view, "view.bubble-menu")->checked);
}

// A sample of ids is compared in full, then the model's whole tree is used to show that no item
// lacks an event.
TEST(MenuEvents, EveryProgramItemHasItsEventAndNothingElseDoes) {
  // A null payload stands for an event without data. Ids that begin with "format.font." lead to
  // three different events: a family name, a size step of 1 or -1, or a reset without data, so
  // that prefix alone does not settle the event.
  struct Case { const char* id; const char* event; Json payload; } cases[] = {
      {"file.new-page", "menu-new-page", nullptr},
      {"file.export-page-pdf", "menu-export-page-pdf", nullptr},
      {"app.check-updates", "menu-check-updates", nullptr},
      {"format.separator", "menu-format-separator", nullptr},
      {"edit.spellcheck", "menu-spellcheck-toggle", nullptr},
      {"format.font.default", "menu-font-family", "default"},
      {"format.font.ibm-plex-mono", "menu-font-family", "ibm-plex-mono"},
      {"format.font.size-bigger", "menu-font-size-change", 1},
      {"format.font.size-smaller", "menu-font-size-change", -1},
      {"format.font.size-reset", "menu-font-size-reset", nullptr},
      {"view.width.full", "menu-page-width", "full"},
      {"view.appearance.dark", "menu-theme", "dark"},
      {"view.bubble-menu", "menu-bubble-menu-toggle", nullptr},
  };
  for (const auto& c : cases) {
    auto event = menu_event_for(c.id);
    // Stops the test before the empty result would be dereferenced.
    ASSERT_TRUE(event) << c.id;
    EXPECT_EQ(event->name, c.event) << c.id;
    EXPECT_EQ(event->payload, c.payload) << c.id;
  }
  // Near misses: another case, a trailing blank, and the ids of submenus, which only open and have
  // no event. The match has to be exact.
  for (const char* id : {"", "File.new-page", "file.new-page ", "format.font", "view", "edit"})
    EXPECT_FALSE(menu_event_for(id)) << id;

  // Every plain and check item of the model maps to an event; the table holds nothing else.
  MenuBar bar = build_app_menu("Velmor");
  // Being a set, it merges equal ids, so two items sharing an id would also make the count below
  // fall short.
  std::set<std::string> item_ids;
  // Needs a std::function because the lambda calls itself by name. Submenus are not collected, but
  // their children are visited.
  std::function<void(const MenuItem&)> walk = [&](const MenuItem& m) {
    if (m.kind == MenuItemKind::Plain || m.kind == MenuItemKind::Check) item_ids.insert(m.id);
    for (const auto& c : m.children) walk(c);
  };
  for (const auto& m : bar.menus) walk(m);
  // The program's menu gives 2 ids, File 7, Edit 3, Format 14, Font 8, the View menu itself 4,
  // Page Width 4 and Appearance 3, which makes 45. Adding an item means raising this number.
  EXPECT_EQ(item_ids.size(), 45u);
  for (const auto& id : item_ids) EXPECT_TRUE(menu_event_for(id)) << id;
}

// Two uses of one item give two events, so nothing is merged or sent twice, and an unknown id is
// dropped without an event. No window is named here, and the recorded target is blank.
TEST(MenuEvents, HandlerEmitsToEveryWindowOnce) {
  velmor::testing::TempDir t;
  velmor::testing::FakeAppHandle app(t.path());
  handle_menu_event(app, "format.font.size-bigger");
  handle_menu_event(app, "format.font.size-bigger");
  handle_menu_event(app, "no.such.item");
  auto events = app.events();
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].target, "");
  EXPECT_EQ(events[0].event, "menu-font-size-change");
  EXPECT_EQ(events[1].payload, 1);
}

// Every window has its own menu bar: what acts on a page goes to the window whose menu was used;
// the workspace's commands and the preferences go to every window.
TEST(MenuEvents, PageItemsReachOnlyTheWindowWhoseMenuWasUsed) {
  velmor::testing::TempDir t;
  velmor::testing::FakeAppHandle app(t.path());
  const std::string editor = "editor-0b8d7c2e-5f1a-4c3b-9e6d-2a1f0c9b8e7d";
  // app.events() holds everything since the start, so `fresh` returns only what came after its
  // last call. Each id in the first loop adds two events, moving `seen` from 0 to 2 to 4, and so
  // on.
  std::size_t seen = 0;
  auto fresh = [&]() {
    auto all = app.events();
    // Iterator arithmetic takes a signed distance, hence the cast.
    std::vector<velmor::testing::EmittedEvent> out(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    seen = all.size();
    return out;
  };
  for (const char* id : {"format.bold", "format.italic", "format.h1", "format.separator", "edit.undo", "edit.redo",
                         "file.save", "file.export-page-markdown", "file.export-page-pdf", "view.zoom-in",
                         "view.zoom-out", "view.zoom-reset"}) {
    // The same item is used from two windows in turn, and each event must go to its own window, in
    // that order.
    handle_menu_event(app, id, editor);
    handle_menu_event(app, id, "main");
    auto events = fresh();
    ASSERT_EQ(events.size(), 2u) << id;
    EXPECT_EQ(events[0].target, editor) << id;
    EXPECT_EQ(events[1].target, "main") << id;
    EXPECT_EQ(events[0].event, menu_event_for(id)->name) << id;
  }
  for (const char* id : {"file.new-page", "file.new-folder", "file.import-markdown", "file.export-markdown",
                         "app.settings", "app.check-updates", "format.font.lora", "format.font.size-bigger",
                         "view.width.wide", "view.appearance.dark", "edit.spellcheck", "view.bubble-menu"}) {
    // The editor window is named here as well, yet the event must carry the blank target that
    // means every window.
    handle_menu_event(app, id, editor);
    auto events = fresh();
    ASSERT_EQ(events.size(), 1u) << id;
    EXPECT_EQ(events[0].target, "") << id;
  }
  // The workspace's commands, chosen in an editor window, bring the main window forward; the
  // preferences do not.
  auto& main = *(app.windows["main"] = std::make_unique<velmor::testing::FakeWindow>("main"));
  // Hidden first, so that being brought forward can be seen. The preference is tried before the
  // workspace command, because once the window is visible the check that it stays hidden would
  // prove nothing.
  main.visible = false;
  handle_menu_event(app, "view.appearance.dark", editor);
  EXPECT_FALSE(main.visible);
  handle_menu_event(app, "file.new-page", editor);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.focused);
  // The scope decides what was seen above: Window sends to the window used, Workspace sends to all
  // and brings the main window forward, Program sends to all and leaves the windows as they are.
  EXPECT_EQ(menu_event_for("format.bold")->scope, MenuScope::Window);
  EXPECT_EQ(menu_event_for("file.new-page")->scope, MenuScope::Workspace);
  EXPECT_EQ(menu_event_for("view.appearance.dark")->scope, MenuScope::Program);
}

}  // namespace
}  // namespace velmor
