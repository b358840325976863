// The checks the host's own operations make on what pages send: dropped URI lists, new
// windows, colours, dialog options and path functions.
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "host_ops/dialog_request.h"
#include "host_ops/path_functions.h"
#include "host_ops/uri_list.h"
#include "host_ops/window_request.h"

namespace velmor {
namespace {

using Paths = std::vector<std::string>;

// Feeds the host's request parsers with input as a page or a drop would send it, and checks both
// what they accept and what they refuse. The window and dialog parsers return a variant, holding
// either the finished request or a string with the reason, so the tests look at the alternative
// first and then read the fields. The URI list works differently: it drops a bad entry and keeps
// the rest. The path functions at the end are plain text operations that follow POSIX rules.
TEST(UriList, LocalFilesInOrder) {
  // Only the file scheme with no host or with localhost counts, in any letter case. Percent
  // escapes become bytes, so %C3%A9 turns into the two bytes of one UTF-8 letter, and a query or
  // fragment is cut off. A broken escape or an encoded NUL costs only its own line: of the four
  // entries in that row, /tmp/ok survives.
  struct Case { const char* list; Paths paths; } cases[] = {
      {"file:///home/ann/a.png\r\nfile:///home/ann/b%20c.JPG\r\n", {"/home/ann/a.png", "/home/ann/b c.JPG"}},
      {"# a comment\nfile://localhost/tmp/x.txt\n\n", {"/tmp/x.txt"}},
      {"FILE:///tmp/upper", {"/tmp/upper"}},
      {"file:/tmp/short-form", {"/tmp/short-form"}},
      {"file:///tmp/%C3%A9t%C3%A9.png", {"/tmp/\xC3\xA9t\xC3\xA9.png"}},
      {"file:///tmp/a.png?x=1#frag", {"/tmp/a.png"}},
      {"https://example.com/a.png\nfile://otherhost/tmp/a.png\nfile:relative\n", {}},
      {"file:///tmp/bad%zz\nfile:///tmp/nul%00\nfile:///tmp/cut%2\nfile:///tmp/ok", {"/tmp/ok"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(file_paths_of_uri_list(c.list), c.paths) << c.list;
}

// Returns a copy of the configured main window, whose values fill in whatever a request leaves
// out.
WindowConfig main_like() { return app_config().main_window; }

TEST(WindowRequest, EditorWindowOptionsOverTheMainWindowsValues) {
  Json args = {{"label", "editor-6f1f4b1e"},
               {"url", "index.html?mode=editor&pageId=6f1f%2F4b1e"},
               {"options",
                {{"title", "Velmor"}, {"width", 720}, {"height", 600}, {"minWidth", 480}, {"minHeight", 400.4},
                 {"center", true}, {"titleBarStyle", "overlay"}, {"hiddenTitle", true}}}};
  auto outcome = window_config_from_request(args, main_like());
  // The streamed std::get runs only when the assertion fails, and then the variant does hold the
  // string. Evaluated on success it would throw.
  ASSERT_TRUE(std::holds_alternative<WindowConfig>(outcome)) << std::get<std::string>(outcome);
  const auto& config = std::get<WindowConfig>(outcome);
  EXPECT_EQ(config.label, "editor-6f1f4b1e");
  EXPECT_EQ(config.url, "index.html?mode=editor&pageId=6f1f%2F4b1e");
  EXPECT_EQ(config.title, "Velmor");
  EXPECT_EQ(config.width, 720);
  EXPECT_EQ(config.height, 600);
  EXPECT_EQ(config.min_width, 480);
  // The request asked for 400.4; the size is kept as a whole number.
  EXPECT_EQ(config.min_height, 400);
  EXPECT_TRUE(config.centered);
  // Not given: as the main window.
  EXPECT_TRUE(config.resizable);
  EXPECT_TRUE(config.visible);
  EXPECT_TRUE(config.file_drop);
  EXPECT_FALSE(config.zoom_hotkeys);
}

TEST(WindowRequest, RefusedRequests) {
  const char* url = "index.html";
  // The rows cover four groups. Labels may not be missing, "main", "primary", contain a space or
  // run to 101 characters. The address must be a relative page inside the app, so schemes, leading
  // slashes, "..", and backslashes are refused. Options must have the right type and a width that
  // is not negative, and an option the parser does not know is refused instead of ignored. Options
  // that are not an object fail as well.
  struct Case { Json args; } cases[] = {
      {{{"url", url}}},
      {{{"label", "main"}, {"url", url}}},
      {{{"label", "primary"}, {"url", url}}},
      {{{"label", "editor x"}, {"url", url}}},
      {{{"label", std::string(101, 'a')}, {"url", url}}},
      {{{"label", "editor-a"}}},
      {{{"label", "editor-a"}, {"url", "https://example.com/"}}},
      {{{"label", "editor-a"}, {"url", "//example.com/index.html"}}},
      {{{"label", "editor-a"}, {"url", "/index.html"}}},
      {{{"label", "editor-a"}, {"url", "file:///etc/passwd"}}},
      {{{"label", "editor-a"}, {"url", "../index.html"}}},
      {{{"label", "editor-a"}, {"url", "a\\b.html"}}},
      {{{"label", "editor-a"}, {"url", url}, {"options", {{"width", -5}}}}},
      {{{"label", "editor-a"}, {"url", url}, {"options", {{"width", "wide"}}}}},
      {{{"label", "editor-a"}, {"url", url}, {"options", {{"center", 1}}}}},
      {{{"label", "editor-a"}, {"url", url}, {"options", {{"alwaysOnTop", true}}}}},
      {{{"label", "editor-a"}, {"url", url}, {"options", 3}}},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(std::holds_alternative<std::string>(window_config_from_request(c.args, main_like()))) << c.args.dump();
}

// The only new windows a page may open are editor windows, named after a page id.
TEST(WindowRequest, OnlyAnEditorWindowLabelNamesAPage) {
  const std::string id = "0d3c2b1a-1111-4222-8333-944455556666";
  // The part after "editor-" must be exactly an id in lower case with its dashes. One character
  // more or fewer, capital letters, missing dashes or another prefix give no page, and neither
  // does the bare id.
  struct Case { std::string label; bool page; } cases[] = {
      {"editor-" + id, true},
      {"editor-" + id + "x", false},
      {"editor-" + id.substr(1), false},
      {"editor-0D3C2B1A-1111-4222-8333-944455556666", false},  // not the vault's form
      {"editor-0d3c2b1a11114222833394445555666600", false},
      {"editor-", false},
      {"editor-plain", false},
      {"other-" + id, false},
      {id, false},
  };
  for (const auto& c : cases) {
    auto named = editor_window_page_id(c.label);
    EXPECT_EQ(named.has_value(), c.page) << c.label;
    // The rows that name no page leave the optional empty, so it is read only when it holds a
    // value.
    if (named) {
      EXPECT_EQ(*named, id);
    }
  }
}

TEST(WindowRequest, HexColours) {
  auto dark = parse_hex_colour("#1c1b19");
  ASSERT_TRUE(dark);
  // Each pair of hex digits is one byte scaled to the range 0 to 1, so 1c is 28 / 255, about 0.11.
  // Six digits leave alpha at 1.
  EXPECT_DOUBLE_EQ(dark->red, 0x1c / 255.0);
  EXPECT_DOUBLE_EQ(dark->green, 0x1b / 255.0);
  EXPECT_DOUBLE_EQ(dark->blue, 0x19 / 255.0);
  EXPECT_DOUBLE_EQ(dark->alpha, 1.0);
  // The optional fourth pair is alpha: 80 in hex is 128, giving 128 / 255, about 0.50. Capital
  // digits are accepted.
  EXPECT_DOUBLE_EQ(parse_hex_colour("#FFFFFF80")->alpha, 128 / 255.0);
  // Exactly six or eight hex digits must follow the "#", so five or seven digits, a missing "#"
  // and a trailing space all fail.
  for (const char* bad : {"", "1c1b19", "#1c1b1", "#1c1b19f", "#gggggg", "#1c1b19 "})
    EXPECT_FALSE(parse_hex_colour(bad)) << bad;
}

TEST(DialogRequest, FileDialogOptions) {
  auto open = file_dialog_request(
      "dialog.open", {{"multiple", true},
                      {"title", "Import images"},
                      {"filters", {{{"name", "Images"}, {"extensions", {"png", "JPG"}}}}}});
  ASSERT_TRUE(std::holds_alternative<FileDialogRequest>(open));
  const auto& request = std::get<FileDialogRequest>(open);
  EXPECT_FALSE(request.save);
  EXPECT_TRUE(request.multiple);
  EXPECT_FALSE(request.directory);
  EXPECT_EQ(request.title, "Import images");
  ASSERT_EQ(request.filters.size(), 1u);
  // The extensions keep the letter case they were sent in; case is dealt with later, when a
  // pattern is made from them.
  EXPECT_EQ(request.filters[0].extensions, (Paths{"png", "JPG"}));

  // The command's name decides that this is a save dialog. Asking for several files is no error
  // there, but it has no effect.
  auto save = file_dialog_request("dialog.save", {{"defaultPath", "/tmp/Note.md"}, {"multiple", true}});
  ASSERT_TRUE(std::holds_alternative<FileDialogRequest>(save));
  EXPECT_TRUE(std::get<FileDialogRequest>(save).save);
  EXPECT_FALSE(std::get<FileDialogRequest>(save).multiple);
  EXPECT_EQ(std::get<FileDialogRequest>(save).default_path, "/tmp/Note.md");

  // An extension must be a bare one: "*.png" and "a/b" are refused, since the pattern is built by
  // the host. A filter without an extensions list is refused too, as are options of the wrong
  // type.
  for (const Json& bad : {Json{{"multiple", "yes"}}, Json{{"title", 4}}, Json{{"filters", "png"}},
                          Json{{"filters", {{{"name", "x"}}}}},
                          Json{{"filters", {{{"name", "x"}, {"extensions", {"*.png"}}}}}},
                          Json{{"filters", {{{"name", "x"}, {"extensions", {"a/b"}}}}}}})
    EXPECT_TRUE(std::holds_alternative<std::string>(file_dialog_request("dialog.open", bad))) << bad.dump();
}

TEST(DialogRequest, MessageDialogs) {
  // The buttons follow from the command's name and not from an option: ask gives yes and no,
  // confirm gives OK and cancel, and message gives OK alone.
  auto ask = message_dialog_request("dialog.ask", {{"message", "Close without saving?"}, {"kind", "warning"}});
  ASSERT_TRUE(std::holds_alternative<MessageDialogRequest>(ask));
  EXPECT_EQ(std::get<MessageDialogRequest>(ask).buttons, MessageButtons::YesNo);
  EXPECT_EQ(std::get<MessageDialogRequest>(ask).kind, MessageKind::Warning);
  auto confirm = message_dialog_request("dialog.confirm", {{"message", "Sure?"}});
  EXPECT_EQ(std::get<MessageDialogRequest>(confirm).buttons, MessageButtons::OkCancel);
  EXPECT_EQ(std::get<MessageDialogRequest>(message_dialog_request("dialog.message", {{"message", "Hi"}})).buttons,
            MessageButtons::Ok);
  // The message is required and must be text, and an unknown kind is refused instead of being
  // shown as an ordinary message.
  for (const Json& bad : {Json::object(), Json{{"message", 3}}, Json{{"message", "x"}, {"kind", "fatal"}}})
    EXPECT_TRUE(std::holds_alternative<std::string>(message_dialog_request("dialog.ask", bad))) << bad.dump();
}

TEST(DialogRequest, ExtensionPatternsIgnoreLetterCase) {
  // Each letter becomes a bracket pair with the lower case first, whichever case was given, so the
  // pattern matches .png, .PNG and .Png alike. Digits have no case and stay as they are, and "*"
  // alone is passed through so that it matches names without an extension.
  EXPECT_EQ(extension_pattern("png"), "*.[pP][nN][gG]");
  EXPECT_EQ(extension_pattern("MD"), "*.[mM][dD]");
  EXPECT_EQ(extension_pattern("7z"), "*.7[zZ]");
  EXPECT_EQ(extension_pattern("*"), "*");
}

TEST(PathFunctions, PosixRules) {
  // An empty string and an absent value mean different things: "c.tar.gz" has the directory "",
  // while "/" and the empty path have none at all. A trailing slash is ignored, so "/a/b/" has the
  // base "b". The extension starts at the last dot, but a leading dot, as in ".hidden", or a final
  // one, as in "dot.", gives none.
  struct Case { const char* path; std::optional<std::string> dir, base, ext; } cases[] = {
      {"/a/b/c.md", "/a/b", "c.md", "md"},
      {"/a/b/", "/a", "b", std::nullopt},
      {"/a", "/", "a", std::nullopt},
      {"/", std::nullopt, std::nullopt, std::nullopt},
      {"c.tar.gz", "", "c.tar.gz", "gz"},
      {"/x/.hidden", "/x", ".hidden", std::nullopt},
      {"/x/dot.", "/x", "dot.", std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(path_basename(c.path), c.base) << c.path;
    EXPECT_EQ(path_extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(path_basename("/a/Note.md", ".md"), "Note");
  // The suffix is removed only when something is left over, so a file named just ".md" keeps its
  // name.
  EXPECT_EQ(path_basename("/a/.md", ".md"), ".md");
  EXPECT_TRUE(path_is_absolute("/a"));
  EXPECT_FALSE(path_is_absolute("a/b"));

  // Going above the root stays at the root, so "/a/../../b" becomes "/b". A relative path has no
  // such stop and keeps the extra step, giving "../b". When nothing remains the result is ".", not
  // an empty string.
  struct Norm { const char* in; const char* out; } norms[] = {
      {"/a//b/./c/", "/a/b/c"}, {"/a/../../b", "/b"}, {"a/../../b", "../b"}, {"", "."}, {"./", "."}};
  for (const auto& n : norms) EXPECT_EQ(path_normalize(n.in), n.out) << n.in;
  // The parts are joined first and normalised afterwards, so ".." removes the whole "Velmor
  // Export" part before it.
  EXPECT_EQ(path_join({"/export", "Velmor Export", "../pages", "a.md"}), "/export/pages/a.md");
  // An absolute part discards everything before it: "/c" drops "/a/b", and the working directory
  // is not used. In the next check no part is absolute, so the working directory comes first.
  EXPECT_EQ(path_resolve({"/a", "b", "/c", "d"}, "/cwd"), "/c/d");
  EXPECT_EQ(path_resolve({"x", "y"}, "/cwd"), "/cwd/x/y");
}

}  // namespace
}  // namespace velmor
