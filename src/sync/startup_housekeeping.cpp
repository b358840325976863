/*
 * Deletes old temporary files from a fixed set of directories and then purges orphaned assets.
 * Each directory is first resolved to its canonical path and dropped unless it lies inside its
 * container, so a link leading out of the vault is not swept. The trees are walked in depth, .app
 * only at its top level, and one cutoff computed at the start serves all of them. Problems are
 * logged and the run goes on.
 */
#include "sync/startup_housekeeping.h"

#include <array>
#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>
#include <variant>

#include "shell/file_system.h"
#include "assets/asset_dirs.h"
#include "assets/orphan_purge.h"
#include "json/utf8.h"
#include "order/file_sweep.h"
#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "shell/time_util.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

constexpr std::string_view kCleanupPrefix = "[startup_cleanup]";

bool is_directory_following_links(const fs::path& path) {
  struct stat st;
  return file_system().stat(path, st) == 0 && S_ISDIR(st.st_mode);
}

// The canonical form of `dir` when it is a directory inside `container` (itself canonical).
std::optional<fs::path> canonical_inside(const fs::path& dir, const std::optional<fs::path>& container) {
  // An unresolved container rules out everything in it. A directory that does not exist is passed
  // over here without a log line, before canonical_path could report it.
  if (!container || !is_directory_following_links(dir)) return std::nullopt;
  CanonicalPath canonical = canonical_path(dir);
  if (canonical.error) {
    log_line(fmt::format("{} Failed to resolve {}: {}", kCleanupPrefix, lossy_path_text(dir), os_error_text(canonical.error)));
    return std::nullopt;
  }
  if (!path_within(canonical.path, *container)) {
    log_line(fmt::format("{} Skipping {}: it resolves outside {}", kCleanupPrefix, lossy_path_text(dir),
                         lossy_path_text(*container)));
    return std::nullopt;
  }
  return canonical.path;
}

std::optional<fs::path> canonical_container(const fs::path& dir) {
  CanonicalPath canonical = canonical_path(dir);
  if (canonical.error) {
    // A missing container is an ordinary state and stays quiet; other failures are logged.
    if (canonical.error != ENOENT)
      log_line(fmt::format("{} Failed to resolve {}: {}", kCleanupPrefix, lossy_path_text(dir), os_error_text(canonical.error)));
    return std::nullopt;
  }
  return canonical.path;
}

void sweep_tree(const fs::path& dir, std::int64_t cutoff) {
  walk_regular_files_best_effort(dir, kCleanupPrefix, [&](const fs::path& file) {
    if (is_stale_temp_file(file, cutoff)) remove_file_best_effort(file, kCleanupPrefix);
  });
}

// Failed order writes leave their temporary files directly in .app; its subdirectories are
// swept on their own or belong to the image store.
void sweep_direct_files(const fs::path& dir, std::int64_t cutoff) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    log_line(fmt::format("{} Failed to read directory {}: {}", kCleanupPrefix, lossy_path_text(dir), os_error_text(ec)));
    return;
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is left in ec for the check below.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    struct stat st;
    // lstat does not follow links, so a link named like a temporary file is left in place.
    if (file_system().lstat(it->path(), st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (is_stale_temp_file(it->path(), cutoff)) remove_file_best_effort(it->path(), kCleanupPrefix);
  }
  if (ec) log_line(fmt::format("{} Failed to read directory entry: {}", kCleanupPrefix, os_error_text(ec)));
}

}  // namespace

bool is_stale_temp_file(const fs::path& path, std::int64_t cutoff_millis) {
  const std::string name = path.filename().native();
  if (!is_valid_utf8(name) || name.find(".tmp-") == std::string::npos) return false;
  // A file whose time cannot be read is kept. The cutoff itself counts as stale: at 1,000,000 ms
  // it is 700,000, so a file modified at 700,000 goes and one at 700,001 stays, as its write may
  // still be running.
  auto modified = file_modified_millis(path);
  return modified && *modified <= cutoff_millis;
}

void run_startup_housekeeping_best_effort(AppHandle& app, const fs::path& root) {
  DirResult data_dir = app.app_data_dir();
  // Without the data directory the vault sweeps are skipped too, and only the purge below runs.
  if (auto* error = std::get_if<std::string>(&data_dir)) {
    log_line(fmt::format("{} Failed to resolve app data dir: {}", kCleanupPrefix, *error));
  } else {
    const std::int64_t cutoff = static_cast<std::int64_t>(now_unix_millis()) - kStaleTempFileSeconds * 1000;
    const std::optional<fs::path> vault = canonical_container(root);
    const std::array<fs::path, 8> vault_trees{
        root / kPagesDirName,      root / kLegacyPagesDirName,  folders_dir(root),
        trash_dir(root),           trash_folders_dir(root),     assets_blobs_dir(root),
        assets_meta_dir(root),     assets_derived_editor_dir(root),
    };
    for (const fs::path& tree : vault_trees)
      if (auto dir = canonical_inside(tree, vault)) sweep_tree(*dir, cutoff);
    if (auto dir = canonical_inside(app_dir(root), vault)) sweep_direct_files(*dir, cutoff);
    const fs::path data = std::get<fs::path>(data_dir);
    // The versions directory lies outside the vault, so it is checked against the data directory
    // instead.
    if (auto dir = canonical_inside(data / "versions", canonical_container(data))) sweep_tree(*dir, cutoff);
  }
  // Takes the time afresh, since the sweeps may have run for a while.
  purge_asset_orphans_best_effort(root, static_cast<std::int64_t>(now_unix_millis()));
}

}  // namespace velmor
