#pragma once
// Small best-effort file steps of the vault upkeep: modification times, removals that only
// log, a depth-first walk that never follows symbolic links, and canonical containment.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace velmor {

namespace fs = std::filesystem;

// The modification time (following links) in whole milliseconds since the Unix epoch; none when
// it cannot be read, lies before the epoch or does not fit.
std::optional<std::int64_t> file_modified_millis(const fs::path& path);

// A file already gone is silent; any other failure logs "{prefix} Failed to delete {path}: {error}".
void remove_file_best_effort(const fs::path& path, std::string_view prefix);

// Walks the tree under `dir` depth first and hands every regular file to `on_file`. Symbolic
// links are neither followed nor reported; directories are never removed. Failures are logged
// with the prefix and the walk goes on.
void walk_regular_files_best_effort(const fs::path& dir, std::string_view prefix,
                                    const std::function<void(const fs::path&)>& on_file);

// The canonical absolute form (links and relative parts resolved), or the errno of realpath.
struct CanonicalPath {
  fs::path path;
  int error = 0;
};
CanonicalPath canonical_path(const fs::path& path);

// Whether `path` equals `root` or lies below it, compared component by component. Both are
// expected in canonical form.
bool path_within(const fs::path& path, const fs::path& root);

}  // namespace velmor
