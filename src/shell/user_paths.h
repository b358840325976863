#pragma once
// The checks a command makes on a path the page sends before it reads or writes there: the
// user chose it in this run (`ChosenPaths`, `require_chosen`), and where it really leads (links
// resolved). So the imports read only an open dialog's or dropped file, a single-file export
// writes only a save dialog's file (its images below that folder), and the folder exports,
// `migrate_vault` and `set_vault` work only below a folder dialog's folder.
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "shell/chosen_paths.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// How a command words a refusal: its own error code, and what the path is ("Import file").
struct PathRefusal {
  std::string_view code;
  std::string_view subject;
};

AppError refuse_path(const PathRefusal& refusal, std::string_view why);

// The path in `chosen_path_form` when the user chose it with one of `choices`; refuses a NUL
// byte, a relative path and a path not chosen, with "<subject> …".
Result<fs::path> require_chosen(const ChosenPaths& chosen, std::string_view path,
                                std::initializer_list<PathChoice> choices, const PathRefusal& refusal);

// Whether `path` is `folder` or lies below it, component by component (both canonical).
bool path_inside(const fs::path& path, const fs::path& folder);

// The real place of a path that need not exist yet: its deepest existing ancestor with every
// link resolved (the last component's too), the missing rest appended. 0 or the errno.
int canonical_target(const fs::path& path, fs::path& out);

// The canonical forms of those folders that exist, duplicates dropped.
std::vector<fs::path> canonical_folders(std::initializer_list<fs::path> folders);

}  // namespace velmor
