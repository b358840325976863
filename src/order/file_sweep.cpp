/*
 * Turns file system answers into forms that upkeep can go on with: a missing value, a log line or
 * an errno. The walk keeps its own stack of directories and hands files to a callback while the
 * listing is open. path_within compares components without touching the disk, so links and
 * relative parts have to be resolved by canonical_path first.
 */
#include "order/file_sweep.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shell/file_system.h"
#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"

namespace velmor {

std::optional<std::int64_t> file_modified_millis(const fs::path& path) {
  struct stat st;
  if (file_system().stat(path, st) != 0) return std::nullopt;
  const auto seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  if (seconds < 0) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t sub = st.st_mtim.tv_nsec / 1000000;
  // Checked before multiplying, because signed overflow is undefined. With sub 807 the largest
  // accepted seconds value is 9223372036854775, which gives exactly kMax; with sub 808 it is one
  // less.
  if (seconds > (kMax - sub) / 1000) return std::nullopt;
  return seconds * 1000 + sub;
}

void remove_file_best_effort(const fs::path& path, std::string_view prefix) {
  int err = file_system().remove_file(path);
  if (err == 0 || err == ENOENT) return;
  log_line(fmt::format("{} Failed to delete {}: {}", prefix, lossy_path_text(path), os_error_text(err)));
}

void walk_regular_files_best_effort(const fs::path& dir, std::string_view prefix,
                                    const std::function<void(const fs::path&)>& on_file) {
  std::vector<fs::path> stack{dir};
  while (!stack.empty()) {
    fs::path current = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(current, ec);
    if (ec) {
      log_line(fmt::format("{} Failed to read directory {}: {}", prefix, lossy_path_text(current), os_error_text(ec)));
      continue;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& path = it->path();
      // The type the listing reported spares a stat per entry (the sweeps pass tens of
      // thousands of pages and versions at every start); only where it is unknown is it asked.
      std::error_code type_error;
      // Asked first because is_directory and is_regular_file follow links; a link to a directory
      // would otherwise be walked, and could loop.
      const bool link = it->is_symlink(type_error);
      const bool dir = !type_error && !link && it->is_directory(type_error);
      const bool regular = !type_error && !link && !dir && it->is_regular_file(type_error);
      if (type_error) {
        if (type_error != std::errc::no_such_file_or_directory)
          log_line(fmt::format("{} Failed to inspect file type {}: {}", prefix, lossy_path_text(path),
                               os_error_text(type_error)));
        continue;
      }
      // Subdirectories wait on the stack until this listing ends. The path belongs to the
      // iterator, so a callback that keeps it must copy it.
      if (dir) stack.push_back(path);
      else if (regular) on_file(path);
    }
    // A broken entry ends the system's listing of that directory.
    if (ec) log_line(fmt::format("{} Failed to read directory entry: {}", prefix, os_error_text(ec)));
  }
}

CanonicalPath canonical_path(const fs::path& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return {{}, errno};
  return {fs::path(resolved), 0};
}

bool path_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    // A trailing separator shows up as an empty last component; it adds nothing.
    if (r->empty() && std::next(r) == root.end()) break;
    // Whole components are compared, so /a/bc is not within /a/b, while /a/b/c and /a/b itself
    // are.
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace velmor
