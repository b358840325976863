#pragma once
// The paths the user named in this run. A command that takes a path from the page acts only on
// one of these, so a hostile page cannot make the program read or write where the user did not
// point. The host feeds it: file dialogs' answers (scripted answers under --automation too),
// files dropped on a window, and a folder chosen in the settings (`PathChoice::Folder`).
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace velmor {

namespace fs = std::filesystem;

enum class PathChoice {
  OpenFile,        // an open dialog's file, or a file dropped on a window: may be read
  SaveFile,        // a save dialog's answer: may be written
  SaveFolder,      // the folder of a save dialog's answer: the exported file's images go below it
  Folder,          // a folder dialog's answer, or a folder chosen in the settings: read or written below
  MarkdownFolder,  // the folder of a Markdown file read for import: the images it names may be read below it
};

// The form paths are compared in: absolute, "." and ".." steps and repeated or trailing
// separators removed, no link resolved. Empty for a relative path or one holding a NUL.
fs::path chosen_path_form(std::string_view path);

class ChosenPaths {
 public:
  // Relative paths are ignored: nothing the user picks is one.
  void remember(PathChoice choice, std::string_view path);
  // `path` in `chosen_path_form`.
  bool contains(PathChoice choice, const fs::path& path) const;
  // The nearest remembered folder of that kind that holds `path` (strictly below it), or empty.
  fs::path folder_holding(PathChoice choice, const fs::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::pair<PathChoice, std::string>> chosen_;
};

}  // namespace velmor
