/*
 * Decides whether a path is one the user picked and where it leads on disk. require_chosen
 * compares text forms only, whereas canonical_target and canonical_folders ask the file system and
 * resolve links. Their results are the canonical input that path_inside needs, because it compares
 * components without touching the disk.
 */
#include "shell/user_paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace velmor {

AppError refuse_path(const PathRefusal& refusal, std::string_view why) {
  return app_error(refusal.code, std::string(refusal.subject) + " " + std::string(why));
}

Result<fs::path> require_chosen(const ChosenPaths& chosen, std::string_view path,
                                std::initializer_list<PathChoice> choices, const PathRefusal& refusal) {
  if (path.find('\0') != std::string_view::npos) return refuse_path(refusal, "contains a NUL byte");
  if (path.empty() || path.front() != '/') return refuse_path(refusal, "must be an absolute path");
  fs::path form = chosen_path_form(path);
  for (PathChoice choice : choices)
    if (chosen.contains(choice, form)) return form;
  return refuse_path(refusal, "was not chosen by the user");
}

bool path_inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    // Iterating "/a/b/" ends with an empty component, which must not be demanded of "/a/b/c".
    if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

int canonical_target(const fs::path& path, fs::path& out) {
  fs::path existing = path.lexically_normal();
  // Without its trailing separator the path has a last name to move into `missing`, and lstat sees
  // a link itself.
  if (!existing.has_filename() && existing.has_relative_path()) existing = existing.parent_path();
  fs::path missing;
  struct stat st;
  // lstat finds a dangling link, so realpath below reports the error instead of the link passing
  // for a missing name.
  while (::lstat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    if (!existing.has_relative_path()) return ENOENT;
    // With only /v present, /v/new/x.md collects "x.md", then "new/x.md", and is rejoined to the
    // real /v.
    missing = missing.empty() ? existing.filename() : existing.filename() / missing;
    existing = existing.parent_path();
  }
  char resolved[PATH_MAX];
  if (!::realpath(existing.c_str(), resolved)) return errno;
  out = missing.empty() ? fs::path(resolved) : fs::path(resolved) / missing;
  return 0;
}

std::vector<fs::path> canonical_folders(std::initializer_list<fs::path> folders) {
  std::vector<fs::path> out;
  char resolved[PATH_MAX];
  for (const fs::path& folder : folders) {
    if (folder.empty() || !::realpath(folder.c_str(), resolved)) continue;
    fs::path canonical = resolved;
    bool known = false;
    for (const fs::path& seen : out) known = known || seen == canonical;
    if (!known) out.push_back(std::move(canonical));
  }
  return out;
}

}  // namespace velmor
