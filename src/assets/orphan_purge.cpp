/*
 * Deletes old files from the vault's orphan directory, after proving that the directory really
 * lies inside the vault. The walk uses the canonical path that was checked, so a linked directory
 * cannot lead deletions elsewhere.
 */
#include "assets/orphan_purge.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "shell/file_system.h"
#include "assets/asset_dirs.h"
#include "order/file_sweep.h"
#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"

namespace velmor {

void purge_asset_orphans_best_effort(const fs::path& root, std::int64_t now_unix_millis) {
  constexpr std::string_view kPrefix = "[assets_orphans]";
  const fs::path dir = assets_orphans_dir(root);
  struct stat st;
  // A missing directory is not a problem, so nothing is logged.
  if (file_system().stat(dir, st) != 0 || !S_ISDIR(st.st_mode)) return;
  CanonicalPath canonical_root = canonical_path(root);
  CanonicalPath canonical_dir = canonical_path(dir);
  if (canonical_root.error || canonical_dir.error || !path_within(canonical_dir.path, canonical_root.path)) {
    log_line(fmt::format("{} Skipping {}: not inside the vault", kPrefix, lossy_path_text(dir)));
    return;
  }
  const std::int64_t cutoff = now_unix_millis - kOrphanMaxAgeSeconds * 1000;
  walk_regular_files_best_effort(canonical_dir.path, kPrefix, [&](const fs::path& file) {
    auto modified = file_modified_millis(file);
    // The limit is inclusive, and a file whose time cannot be read is kept.
    if (modified && *modified <= cutoff) remove_file_best_effort(file, kPrefix);
  });
}

}  // namespace velmor
