// sync_menu_settings and the window-state preference it stores.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/desktop_settings.h"
#include "support/fake_app.h"

namespace velmor {
namespace {

using testing::CommandHarness;

// Checks the command that receives the interface's settings, from the payload through to the menu
// marks and the one preference kept on disk. The host below stands in for the application and owns
// a real menu bar, so a test can dispatch the command and then read the marks from the bar and
// count the refreshes. The payload is checked before anything is written, while a failed write is
// only logged and the marks are still set. The last test covers the reading side, where nearly
// every odd file content leaves restoring on.
class MenuHost : public testing::FakeAppHandle {
 public:
  using FakeAppHandle::FakeAppHandle;
  MenuBar* menu_bar() override { return &bar; }
  void menu_marks_changed() override { ++refreshes; }
  MenuBar bar = build_app_menu("Velmor");
  int refreshes = 0;
};

// Builds a complete, valid payload and then replaces the keys given in overrides, so each test
// states only what differs. Removing a key needs erase on the result, since a null override stays
// in the object as null.
Json payload(Json overrides = Json::object()) {
  Json p = {{"spellcheckEnabled", true}, {"fontFamily", "default"}, {"defaultPageWidth", "standard"},
            {"theme", "system"}, {"rememberWindowState", true}, {"showBubbleMenu", true}};
  p.update(overrides);
  return p;
}

// Binary mode keeps the bytes unchanged for the exact comparison. A file that cannot be opened
// reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns the ids in menu order, parents before children, so the expected lists below depend on
// the order of the menus as well as on the marks.
std::vector<std::string> checked_ids(MenuBar& bar) {
  std::vector<std::string> out;
  // The lambda calls itself, so it needs a named std::function that it can capture by reference;
  // an auto variable could not be used inside its own initialiser.
  std::function<void(const MenuItem&)> walk = [&](const MenuItem& m) {
    if (m.kind == MenuItemKind::Check && m.checked) out.push_back(m.id);
    for (const auto& c : m.children) walk(c);
  };
  for (const auto& m : bar.menus) walk(m);
  return out;
}

TEST(SyncMenuSettings, WritesTheExactBytesAndSetsTheMarks) {
  CommandHarness h;
  MenuHost host(h.data_dir, h.config_dir);
  // Takes the table and state from the harness but puts this host in place of the harness's own
  // app, so that the command reaches the bar the test inspects.
  Dispatcher d{&h.table, &host, h.state.get()};
  auto outcome = testing::call_command(
      d, "sync_menu_settings",
      Json{{"payload", payload({{"rememberWindowState", false}, {"fontFamily", "lora"}, {"theme", "dark"},
                                {"defaultPageWidth", "full"}, {"spellcheckEnabled", false}, {"showBubbleMenu", false}})}});
  ASSERT_TRUE(outcome.resolved);
  EXPECT_TRUE(outcome.value.is_null());
  // Of the six payload fields only this one is stored, indented by two spaces and with no newline
  // at the end.
  EXPECT_EQ(read_file(h.config_dir / "desktop-settings.json"), "{\n  \"rememberWindowState\": false\n}");
  // Spellcheck and the bubble menu were sent as false, so only the three group choices remain
  // marked.
  EXPECT_EQ(checked_ids(host.bar), (std::vector<std::string>{"format.font.lora", "view.width.full", "view.appearance.dark"}));
  // Several marks change, but the host is told once for the whole command.
  EXPECT_EQ(host.refreshes, 1);
}

TEST(SyncMenuSettings, UnknownValuesChooseTheGroupDefault) {
  // Values match exactly: "Lora" and "Dark" with a capital count as unknown and fall back to their
  // group's default instead of being refused. The last row shows that known values still take
  // effect together.
  struct Case { Json overrides; std::vector<std::string> checked; } cases[] = {
      {Json{{"fontFamily", "Lora"}}, {"edit.spellcheck", "format.font.default", "view.width.standard", "view.appearance.system", "view.bubble-menu"}},
      {Json{{"theme", ""}, {"defaultPageWidth", "huge"}}, {"edit.spellcheck", "format.font.default", "view.width.standard", "view.appearance.system", "view.bubble-menu"}},
      {Json{{"theme", "Dark"}}, {"edit.spellcheck", "format.font.default", "view.width.standard", "view.appearance.system", "view.bubble-menu"}},
      {Json{{"defaultPageWidth", "narrow"}, {"theme", "light"}}, {"edit.spellcheck", "format.font.default", "view.width.narrow", "view.appearance.light", "view.bubble-menu"}},
  };
  for (const auto& c : cases) {
    CommandHarness h;
    MenuHost host(h.data_dir, h.config_dir);
    // A mark the user's click left behind is put right by the next sync.
    find_in_submenu(*find_top_level(host.bar, "view"), "view.width")->children[0].checked = true;
    Dispatcher d{&h.table, &host, h.state.get()};
    ASSERT_TRUE(testing::call_command(d, "sync_menu_settings", Json{{"payload", payload(c.overrides)}}).resolved);
    EXPECT_EQ(checked_ids(host.bar), c.checked) << c.overrides.dump();
  }
}

TEST(SyncMenuSettings, RejectsBadPayloadsBeforeWritingAnything) {
  // Each row gives the key the refusal must name. With both fontFamily and theme erased, the
  // message has to mention fontFamily. A null value is refused like a wrong type, so no field is
  // optional.
  struct Case { Json payload; const char* names; } cases[] = {
      {[] { Json p = payload(); p.erase("showBubbleMenu"); return p; }(), "showBubbleMenu"},
      {[] { Json p = payload(); p.erase("fontFamily"); p.erase("theme"); return p; }(), "fontFamily"},
      {payload({{"rememberWindowState", nullptr}}), "rememberWindowState"},
      {payload({{"theme", 3}}), "theme"},
  };
  for (const auto& c : cases) {
    CommandHarness h;
    auto outcome = h.call("sync_menu_settings", Json{{"payload", c.payload}});
    ASSERT_TRUE(outcome.is_plain_rejection());
    EXPECT_NE(outcome.value.get<std::string>().find(c.names), std::string::npos) << outcome.value;
    EXPECT_FALSE(fs::exists(h.config_dir / "desktop-settings.json"));
  }
}

TEST(SyncMenuSettings, AnUncreatableDirectoryIsLoggedAndTheCommandStillResolves) {
  CommandHarness h;
  // Only the parent is created, because the next line needs config_dir itself to be free for an
  // ordinary file. Creating the settings directory then fails with "File exists".
  fs::create_directories(h.config_dir.parent_path());
  std::ofstream(h.config_dir) << "in the way";
  MenuHost host(h.data_dir, h.config_dir);
  Dispatcher d{&h.table, &host, h.state.get()};
  ::testing::internal::CaptureStderr();
  auto outcome = testing::call_command(d, "sync_menu_settings", Json{{"payload", payload({{"theme", "dark"}})}});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(outcome.resolved);
  EXPECT_EQ(err, "[settings] Failed to persist desktop settings: Create desktop settings directory: File exists (os error 17)\n");
  // With the default payload the marked ids run spellcheck, font, width, appearance, bubble menu,
  // so index 3 is the theme. A shorter list makes at() throw.
  EXPECT_EQ(checked_ids(host.bar).at(3), "view.appearance.dark");
}

TEST(WindowStatePreference, OnlyAReadableFalseTurnsRestoringOff) {
  // Only a whole, valid object with a single boolean false gives false. Trailing text, a byte
  // order mark or a repeated key leaves restoring on, even when each copy says false. A default
  // nlohmann parse skips the mark and accepts repeated keys, so the reader has to be stricter than
  // that.
  struct Case { const char* bytes; bool expected; } cases[] = {
      {"{\n  \"rememberWindowState\": false\n}", false},
      {"{\"rememberWindowState\": false, \"other\": 1}", false},
      {"  {\"rememberWindowState\": false}  \n", false},
      {"{\"rememberWindowState\": true}", true},
      {"{}", true},
      {"", true},
      {"   ", true},
      {"{\"rememberWindowState\": null}", true},
      {"{\"rememberWindowState\": \"false\"}", true},
      {"{\"rememberWindowState\": false} x", true},
      {"\xEF\xBB\xBF{\"rememberWindowState\": false}", true},
      {"{\"rememberWindowState\": false, \"rememberWindowState\": false}", true},
      {"[false]", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_window_state_preference(c.bytes), c.expected) << c.bytes;

  CommandHarness h;
  EXPECT_TRUE(read_window_state_preference(h.app));  // no file
  fs::create_directories(h.config_dir / "desktop-settings.json");
  EXPECT_TRUE(read_window_state_preference(h.app));  // a directory in its place
}

}  // namespace
}  // namespace velmor
