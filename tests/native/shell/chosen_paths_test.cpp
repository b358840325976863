// What the host remembers as the user's choice: dialog answers by their kind, dropped files,
// and the form paths are compared in.
#include <gtest/gtest.h>

#include "shell/chosen_paths.h"
#include "host_ops/chosen_answers.h"

namespace velmor {
namespace {

// Pins how the user's choices are stored and looked up: every lookup needs both the purpose and
// the path to match. Answers enter through the dialog and drop helpers or directly through
// remember, and are then queried for an exact path or for a remembered folder lying above one.
// Paths are compared in a single absolute form, so a trailing slash or a dot segment makes no
// difference.
TEST(ChosenPaths, ComparesInOneAbsoluteForm) {
  // An empty form means the path is refused, as for relative paths and the one holding a NUL. That
  // string is given its length of 4 because a plain literal would end at the NUL and become "/a".
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b", "/a/b"},       {"/a/b/", "/a/b"}, {"/a/./b", "/a/b"},     {"/a//b", "/a/b"},
      {"/a/c/../b", "/a/b"},  {"/", "/"},        {"/..", "/"},           {"a/b", ""},
      {"./a", ""},            {"", ""},          {std::string("/a\0b", 4), ""},
  };
  for (const auto& [path, form] : cases) EXPECT_EQ(chosen_path_form(path).native(), form) << path;
}

TEST(ChosenPaths, RemembersEachAnswerByWhatItMayBeUsedFor) {
  ChosenPaths chosen;
  FileDialogRequest open;
  open.multiple = true;
  // The number 5 is no path; it must not stop the two strings before it from being kept.
  remember_dialog_answer(chosen, open, Json::array({"/home/u/a.md", "/home/u/b.md", 5}));
  FileDialogRequest folder;
  folder.directory = true;
  remember_dialog_answer(chosen, folder, Json("/home/u/Export/"));
  FileDialogRequest save;
  save.save = true;
  save.filters = {FileFilter{"Markdown", {"md"}}, FileFilter{"All", {"*"}}};
  remember_dialog_answer(chosen, save, Json("/home/u/out/Page"));
  // A null answer names no path and must leave the earlier answers in place, as the checks of a.md
  // and b.md show.
  remember_dialog_answer(chosen, open, nullptr);
  remember_dropped_files(chosen, {"/home/u/photo.png"});

  EXPECT_TRUE(chosen.contains(PathChoice::OpenFile, "/home/u/a.md"));
  EXPECT_TRUE(chosen.contains(PathChoice::OpenFile, "/home/u/b.md"));
  EXPECT_TRUE(chosen.contains(PathChoice::OpenFile, "/home/u/photo.png"));
  EXPECT_FALSE(chosen.contains(PathChoice::SaveFile, "/home/u/a.md")) << "a file to read is no file to write";
  EXPECT_TRUE(chosen.contains(PathChoice::Folder, "/home/u/Export"));
  EXPECT_FALSE(chosen.contains(PathChoice::OpenFile, "/home/u/Export"));
  EXPECT_TRUE(chosen.contains(PathChoice::SaveFile, "/home/u/out/Page"));
  // The typed name "Page" has no extension, so the "md" filter also admits Page.md, while the "*"
  // filter must not yield a literal "Page.*".
  EXPECT_TRUE(chosen.contains(PathChoice::SaveFile, "/home/u/out/Page.md")) << "the extension its filter offers";
  EXPECT_FALSE(chosen.contains(PathChoice::SaveFile, "/home/u/out/Page.*"));
  EXPECT_TRUE(chosen.contains(PathChoice::SaveFolder, "/home/u/out"));
  EXPECT_FALSE(chosen.contains(PathChoice::Folder, "/home/u/out")) << "a file's folder takes only its images";
  EXPECT_FALSE(chosen.contains(PathChoice::Folder, "/home/u"));

  chosen.remember(PathChoice::MarkdownFolder, "/home/u/notes");
  // The result is the remembered folder itself, not the file's direct parent, which would be
  // notes/img.
  EXPECT_EQ(chosen.folder_holding(PathChoice::MarkdownFolder, "/home/u/notes/img/a.png"), fs::path("/home/u/notes"));
  EXPECT_TRUE(chosen.folder_holding(PathChoice::MarkdownFolder, "/home/u/notes").empty()) << "strictly below";
  EXPECT_TRUE(chosen.folder_holding(PathChoice::MarkdownFolder, "/home/u/other/a.png").empty());
  EXPECT_TRUE(chosen.folder_holding(PathChoice::Folder, "/home/u/notes/a.png").empty());
}

}  // namespace
}  // namespace velmor
