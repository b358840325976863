/*
 * Goes through the ids that stand in both the active and the trash folder of the local vault and
 * removes one file of each pair. The cloud vault shows which of the two was copied from it, and
 * the modification time of the other one decides which file goes. A failure with one page is
 * logged and does not stop the rest.
 */
#include "sync/copy_back_split.h"

#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <sys/stat.h>

#include "order/active_copies.h"
#include "order/order_normalize.h"
#include "shell/app_error.h"
#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "sync/vault_files.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

constexpr std::string_view kPrefix = "[icloud][disable] page in two places:";

bool regular_file(const fs::path& path) {
  struct stat st;
  return file_system().stat(path, st) == 0 && S_ISREG(st.st_mode);
}

// A time that cannot be read counts as unchanged, and so does one equal to since_ms.
bool changed_after(const fs::path& path, std::int64_t since_ms) {
  auto mtime = path_mtime_millis(path);
  return mtime && *mtime > since_ms;
}

}  // namespace

std::size_t settle_pages_in_two_places(const fs::path& local_root, const fs::path& icloud_root,
                                       std::int64_t sync_on_since_ms, WriteNotices& notices,
                                       const fs::path& app_data_dir) {
  const fs::path pages = pages_dir(local_root);
  const fs::path trash = trash_dir(local_root);
  const auto active_ids = collect_uuid_json_file_ids_best_effort(pages, kPrefix);
  const auto trashed_ids = collect_uuid_json_file_ids_best_effort(trash, kPrefix);
  std::size_t removed = 0;
  for (const std::string& id : active_ids) {
    if (!trashed_ids.contains(id)) continue;
    const std::string name = id + ".json";
    const fs::path active = pages / name;
    const fs::path trashed = trash / name;
    // The copy the local vault kept of its own is the side the cloud vault does not hold; the
    // active one when the cloud holds both (the offline merge before the copy back put a note
    // edited offline beside its trashed copy there).
    const bool cloud_trashed = regular_file(trash_dir(icloud_root) / name);
    if (!cloud_trashed && !regular_file(pages_dir(icloud_root) / name)) continue;
    const fs::path& own = cloud_trashed ? active : trashed;
    const fs::path& copied = cloud_trashed ? trashed : active;
    // With sync turned on at 1000, an own copy changed at 1500 stays and the copied one goes; at
    // 1000 or earlier the own copy goes.
    const fs::path& loser = changed_after(own, sync_on_since_ms) ? copied : own;
    announce_write(notices, loser, std::chrono::steady_clock::now());
    if (int err = remove_active_copy_keeping_version(loser, id, app_data_dir); err != 0) {
      // Nothing was removed, so the notice must not linger. ENOENT is not logged, since the file
      // is already gone.
      withdraw_write(notices, loser);
      if (err != ENOENT)
        log_line(fmt::format("{} failed to remove {}: {}", kPrefix, lossy_path_text(loser), os_error_text(err)));
      continue;
    }
    log_line(fmt::format("{} removed {}", kPrefix, lossy_path_text(loser)));
    sync_dir_best_effort(loser.parent_path());
    ++removed;
  }
  return removed;
}

}  // namespace velmor
