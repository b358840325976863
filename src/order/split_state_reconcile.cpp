/*
 * Repairs ids that have a file in both the active and the trash directory by removing the active
 * one. Pages are handled first, then folders; each pass also takes the ids out of the page order
 * and saves it if it changed. Only then are the directories listed, so the inventory that is
 * returned and used to ensure the order files reflects the removals. Normalising both orders comes
 * last. Failures are logged and the work goes on with the next id or step.
 */
#include "order/split_state_reconcile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "order/active_copies.h"
#include "order/file_ops.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/page_order.h"
#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "shell/write_notices.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/page_summary.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

using Clock = std::chrono::steady_clock;

// The ids present in both directories, ascending.
IdList split_ids(const fs::path& active_dir, const fs::path& trashed_dir, std::string_view prefix) {
  auto active = collect_uuid_json_file_ids_best_effort(active_dir, prefix);
  auto trashed = collect_uuid_json_file_ids_best_effort(trashed_dir, prefix);
  IdList both;
  // With active ids c, a, b and trashed ids b, c, d, the result is b, c.
  for (const std::string& id : active)
    if (trashed.count(id)) both.push_back(id);
  std::sort(both.begin(), both.end());
  return both;
}

// Returns how many active files were removed, which can be fewer than the ids found in both
// places.
std::size_t reconcile_pages(const fs::path& root, WriteNotices& notices, const fs::path& app_data_dir) {
  constexpr std::string_view kPrefix = "[startup_reconcile][pages]";
  const fs::path pages = pages_dir(root);
  const IdList ids = split_ids(pages, trash_dir(root), kPrefix);
  // Without a clash the pass ends here and does not touch the page order.
  if (ids.empty()) return 0;

  // Normalised while the active copies still exist.
  PageOrder order =
      normalize_stored_page_order_best_effort(root, notices, "[startup_reconcile][pages] [page-order] normalize:");
  std::size_t removed_files = 0;
  bool order_changed = false;
  for (const std::string& id : ids) {
    const fs::path path = pages / (id + ".json");
    announce_write(notices, path, Clock::now());
    int err = remove_active_copy_keeping_version(path, id, app_data_dir);
    if (err == 0) {
      log_line(fmt::format("{} removed active split-state page {}", kPrefix, lossy_path_text(path)));
      ++removed_files;
    } else {
      withdraw_write(notices, path);
      // A copy that has already gone is neither counted nor logged, since the wanted state is
      // reached without this pass.
      if (err != ENOENT)
        log_line(fmt::format("{} failed to remove active split-state page {}: {}", kPrefix, lossy_path_text(path),
                             os_error_text(err)));
    }
    // Done whether or not the file could be removed: the trashed copy wins, so the id leaves the
    // active order either way.
    if (remove_page_from_order(order, id)) order_changed = true;
  }
  // One sync covers all removals of the pass, and it is skipped when nothing was removed.
  if (removed_files > 0) sync_dir_best_effort(pages);
  // Written whatever the stored file's status: an unreadable file is replaced by the order built
  // from the page files.
  if (order_changed) {
    if (Status written = write_page_order_to_disk(root, order, notices); !written)
      log_line(fmt::format("{} failed to persist page-order.json: {}", kPrefix, written.error().message));
  }
  return removed_files;
}

// Follows the same course as the page pass, for folder files against folder tombstones. The pages
// of a folder are not touched here.
std::size_t reconcile_folders(const fs::path& root, WriteNotices& notices) {
  constexpr std::string_view kPrefix = "[startup_reconcile][folders]";
  const fs::path folders = folders_dir(root);
  const IdList ids = split_ids(folders, trash_folders_dir(root), kPrefix);
  if (ids.empty()) return 0;

  PageOrder order =
      normalize_stored_page_order_best_effort(root, notices, "[startup_reconcile][folders] [page-order] normalize:");
  std::size_t removed_files = 0;
  bool order_changed = false;
  for (const std::string& id : ids) {
    const fs::path path = folders / (id + ".json");
    int err = vault_file_ops().remove_file(path);
    if (err == 0) {
      log_line(fmt::format("{} removed active split-state folder {}", kPrefix, lossy_path_text(path)));
      ++removed_files;
    } else if (err != ENOENT) {
      log_line(fmt::format("{} failed to remove active split-state folder {}: {}", kPrefix, lossy_path_text(path),
                           os_error_text(err)));
    }
    // Drops the entry kept under this folder's id. An id without an entry does not mark the order
    // as changed, so it causes no write by itself.
    if (order.folders.erase(id) > 0) order_changed = true;
  }
  if (removed_files > 0) sync_dir_best_effort(folders);
  if (order_changed) {
    if (Status written = write_page_order_to_disk(root, order, notices); !written)
      log_line(fmt::format("{} failed to persist page-order.json: {}", kPrefix, written.error().message));
  }
  return removed_files;
}

// The trash order against the ids written inside the trashed files.
void deep_normalize_trash_order(const fs::path& root, WriteNotices& notices) {
  constexpr std::string_view kPrefix = "[startup_reconcile][trash-order] deep normalize:";
  SimpleOrderRead stored = read_simple_order_from_disk(trash_page_order_path(root));
  auto summaries = list_page_summaries(trash_dir(root));
  // Without a full list of the trashed pages there is nothing to compare with, so the stored order
  // is left alone.
  if (!summaries) {
    log_line(fmt::format("{} {}", kPrefix, summaries.error().message));
    return;
  }
  IdList ids;
  ids.reserve(summaries->size());
  for (const PageSummary& s : *summaries) ids.push_back(s.id);
  // Two files can hold the same id. `std::unique` drops only neighbouring repeats, so the sort has
  // to come first: b, a, b becomes a, b, b and then a, b.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  IdList result = normalize_simple_order_ids(stored.ids, ids);
  // An order that already agrees is not rewritten, which spares the vault a needless file change
  // at each start.
  if (result == stored.ids) return;
  // A file that does not parse may be a placeholder for contents not yet downloaded, and writing
  // now would replace them with an order built without them.
  if (stored.status == OrderParseStatus::Unparseable) {
    log_line(fmt::format("{} trash order file could not be parsed (possibly .icloud placeholder). Skipping write-back.",
                         kPrefix));
    return;
  }
  if (Status written = write_trash_order_to_disk(root, result, notices); !written)
    log_line(fmt::format("{} failed to persist deep-normalized trash-order.json: {}", kPrefix, written.error().message));
}

}  // namespace

SplitInventory reconcile_split_state_trash_best_effort(const fs::path& root, WriteNotices& notices,
                                                       const fs::path& app_data_dir) {
  // Both passes run before the listing below; listing earlier would return ids whose active files
  // are then removed.
  const std::size_t pages = reconcile_pages(root, notices, app_data_dir);
  const std::size_t folders = reconcile_folders(root, notices);
  if (pages > 0 || folders > 0)
    log_line(fmt::format("[startup_reconcile] removed split-state active copies: pages={}, folders={}", pages, folders));

  // Nothing below adds or removes a page or trashed page.
  SplitInventory listed = list_split_inventory(root);
  if (Status ensured = ensure_split_order_files(root, notices, listed); !ensured)
    log_line(fmt::format("[startup_reconcile] failed to ensure split order files: {}", ensured.error().message));
  (void)normalize_stored_page_order_best_effort(root, notices, "[startup_reconcile][page-order] deep normalize:");
  deep_normalize_trash_order(root, notices);
  return listed;
}

}  // namespace velmor
