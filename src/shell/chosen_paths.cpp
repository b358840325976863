/*
 * Keeps the user's chosen paths in a mutex-guarded set of kind and path text. Paths are normalized
 * on the way in, but lookups compare the text as given, so callers must normalize first.
 */
#include "shell/chosen_paths.h"

namespace velmor {

fs::path chosen_path_form(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return {};
  fs::path normal = fs::path(path).lexically_normal();
  // "/a/b/" and "/a/b" name one folder.
  if (normal.has_filename() || normal == normal.root_path()) return normal;
  return normal.parent_path();
}

void ChosenPaths::remember(PathChoice choice, std::string_view path) {
  fs::path form = chosen_path_form(path);
  if (form.empty()) return;
  std::lock_guard lock(mutex_);
  chosen_.emplace(choice, form.native());
}

bool ChosenPaths::contains(PathChoice choice, const fs::path& path) const {
  if (path.empty()) return false;
  std::lock_guard lock(mutex_);
  return chosen_.contains({choice, path.native()});
}

fs::path ChosenPaths::folder_holding(PathChoice choice, const fs::path& path) const {
  if (path.empty()) return {};
  std::lock_guard lock(mutex_);
  // With /a chosen, /a/b/c tries /a/b and then /a. The root is its own parent, so the break is
  // what ends the walk there.
  for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (chosen_.contains({choice, folder.native()})) return folder;
    if (folder == folder.root_path()) break;
  }
  return {};
}

}  // namespace velmor
