/*
 * Deletes trashed pages and folders, singly or all at once. The three entry points that take the
 * program state acquire the trash lock and then look up the vault root; the helpers they share
 * take no lock themselves and run under the caller's. Files are removed first and the trash order
 * is adjusted afterwards, so a failed deletion leaves its id listed. Deleting a folder also covers
 * active pages that still name it, and those are kept as versions first.
 */
#include "order/trash_deletion.h"

#include <cerrno>
#include <chrono>
#include <unordered_set>
#include <vector>

#include "shell/file_system.h"
#include "json/json_reader.h"
#include "order/active_copies.h"
#include "order/file_ops.h"
#include "order/folder_pages.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/trash_lock.h"
#include "order/trash_paths.h"
#include "shell/write_notices.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/folder_file.h"
#include "vault/json_dir_scan.h"
#include "vault/page_file.h"
#include "vault/page_summary.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

using Clock = std::chrono::steady_clock;

// Removes a page file, recorded as the program's own change; 0 or the errno.
int remove_recorded(const fs::path& path, WriteNotices& notices) {
  announce_write(notices, path, Clock::now());
  int err = vault_file_ops().remove_file(path);
  // Nothing was removed, so the notice must not stay behind to be matched with some later change.
  if (err != 0) withdraw_write(notices, path);
  return err;
}

// The ids of the folder's trashed pages.
Result<IdList> trashed_page_ids_of_folder(const fs::path& root, std::string_view folder_id) {
  IdList ids;
  Status scanned =
      scan_folder_pages(trash_dir(root), kTrashDirTexts, folder_id, [&](const fs::path&, PageFile& page) -> Status {
        ids.push_back(std::move(page.id));
        return ok_status();
      });
  if (!scanned) return std::move(scanned).error();
  return ids;
}

}  // namespace

Status delete_trashed_page(AppState& state, std::string_view id) {
  auto lock = state.trash_lock.lock();
  if (lock.poisoned()) return trash_state_unavailable();
  auto root = get_vault_root(state);
  if (!root) return std::move(root).error();
  auto path = trash_page_path(*root, id);
  if (!path) return std::move(path).error();
  // The removal itself tells whether the page exists, so there is no separate check that could be
  // outdated by the time the file is deleted.
  if (int err = remove_recorded(*path, state.write_notices)) {
    if (err == ENOENT) return app_error("NotFound", "Note not found");
    return io_error("Failed to delete trashed page", errno_code(err));
  }
  sync_dir_best_effort(trash_dir(*root));
  remove_ids_from_trash_order_file(*root, state.write_notices, {std::string(id)},
                                   "[trash-order] delete_trashed_page normalize:");
  return ok_status();
}

void remove_ids_from_trash_order_file(const fs::path& root, WriteNotices& notices, const IdList& ids,
                                      std::string_view prefix) {
  if (ids.empty()) return;
  SimpleOrderRead trash = shallow_normalize_stored_trash_order_best_effort(root, notices, prefix);
  bool removed = false;
  // `remove_first_id` is called before `||` is evaluated, so one id found does not stop the others
  // from being removed.
  for (const std::string& id : ids) removed = remove_first_id(trash.ids, id) || removed;
  // Nothing is written when no id was listed, or when the stored file could not be parsed.
  if (removed && trash.status != OrderParseStatus::Unparseable)
    (void)write_trash_order_to_disk(root, trash.ids, notices);
}

Status delete_trashed_folder(AppState& state, std::string_view folder_id) {
  auto lock = state.trash_lock.lock();
  if (lock.poisoned()) return trash_state_unavailable();
  auto root = get_vault_root(state);
  if (!root) return std::move(root).error();

  auto tombstones = list_trashed_folder_tombstone_paths(*root, folder_id);
  if (!tombstones) return std::move(tombstones).error();
  // The tombstone is what proves the folder is in the trash. Without one the call stops before a
  // page is touched.
  if (tombstones->empty()) return app_error("NotFound", "Folder not found");
  // Read while the page files still exist, because the ids to take out of the trash order are
  // stored inside them.
  auto page_ids = trashed_page_ids_of_folder(*root, folder_id);
  if (!page_ids) return std::move(page_ids).error();

  for (const fs::path& tombstone : *tombstones) {
    int err = vault_file_ops().remove_file(tombstone);
    // A tombstone that is already gone is as good as deleted; another error stops the call before
    // the pages are deleted.
    if (err != 0 && err != ENOENT) return io_error("Failed to delete trashed folder", errno_code(err));
  }
  auto deleted = delete_pages_for_folder(*root, folder_id, state.write_notices, state.app_data_dir);
  if (!deleted) return std::move(deleted).error();
  sync_dir_best_effort(trash_folders_dir(*root));
  remove_ids_from_trash_order_file(*root, state.write_notices, *page_ids,
                                   "[trash-order] delete_trashed_folder normalize:");
  return ok_status();
}

// Returns active and trashed removals together: 2 active and 3 trashed pages give 5. An error in
// the active directory returns before the trash is touched.
Result<std::uint32_t> delete_pages_for_folder(const fs::path& root, std::string_view folder_id,
                                              WriteNotices& notices, const fs::path& app_data_dir) {
  const fs::path pages = pages_dir(root);
  auto active = delete_pages_with_folder_id(pages, folder_id, notices, app_data_dir);
  if (!active) return std::move(active).error();
  // No version directory is passed here, so trashed pages are removed outright, unlike the active
  // ones above.
  auto trashed = delete_pages_with_folder_id(trash_dir(root), folder_id, notices, std::nullopt);
  if (!trashed) return std::move(trashed).error();
  sync_dir_best_effort(pages);
  sync_dir_best_effort(trash_dir(root));
  return *active + *trashed;
}

Result<std::uint32_t> delete_pages_with_folder_id(const fs::path& dir, std::string_view folder_id,
                                                  WriteNotices& notices,
                                                  const std::optional<fs::path>& keep_versions_in) {
  std::uint32_t count = 0;
  Status scanned = scan_folder_pages(
      dir, kPageDirTexts, folder_id, [&](const fs::path& path, const PageFile& page) -> Status {
        announce_write(notices, path, Clock::now());
        // `keep_versions_in` decides the way of removal: with a directory the page is first kept
        // as a version there, without one the file is simply removed.
        int err = keep_versions_in ? remove_active_copy_keeping_version(path, page.id, *keep_versions_in)
                                   : vault_file_ops().remove_file(path);
        if (err != 0) withdraw_write(notices, path);
        // A file that vanished after it was scanned is no error, but it is not counted either, so
        // the count covers only files removed here.
        if (err == ENOENT) return ok_status();
        if (err != 0) return io_error("Failed to delete page", errno_code(err));
        ++count;
        return ok_status();
      });
  if (!scanned) return std::move(scanned).error();
  return count;
}

// Goes from the folders to the loose pages: collect tombstones and their folder ids, delete the
// pages of those folders, delete the tombstones, then delete the JSON files left in the trash. The
// tombstones go after their pages, so if deleting the pages fails, they are still there to name
// the folders on the next try.
Status empty_trash(AppState& state) {
  auto lock = state.trash_lock.lock();
  if (lock.poisoned()) return trash_state_unavailable();
  auto root = get_vault_root(state);
  if (!root) return std::move(root).error();

  const fs::path tombstone_dir = trash_folders_dir(*root);
  std::vector<fs::path> tombstones;
  // A set, because several tombstones can hold the same folder id and its pages need only one
  // pass.
  std::unordered_set<std::string> folder_ids;
  {
    DirListing listing = file_system().list_dir(tombstone_dir);
    if (listing.open_error) return io_error("Failed to read trash folders directory", errno_code(listing.open_error));
    std::string bytes;
    for (const std::string& entry_name : listing.names) {
      const fs::path path = tombstone_dir / entry_name;
      if (!has_json_extension(path)) continue;
      // Even a tombstone that does not parse is deleted below.
      tombstones.push_back(path);
      if (int err = read_file_bytes(path, bytes)) {
        // A tombstone that is gone or damaged yields no folder id, but it is already on the list
        // for deletion.
        if (err == ENOENT || skipped_as_damaged(kFolderDirTexts, path, err)) continue;
        return io_error("Failed to read trashed folder", errno_code(err));
      }
      try {
        folder_ids.insert(read_folder_file(bytes).id);
      } catch (const JsonReadError& e) {
        log_invalid_json_skip("folder", path, e.what());
      }
    }
    // Checked before the first deletion, so an incomplete listing ends the call with every file
    // still in place.
    if (listing.read_error) return io_error("Failed to read trash folder entry", errno_code(listing.read_error));
  }

  for (const std::string& folder_id : folder_ids) {
    auto deleted = delete_pages_for_folder(*root, folder_id, state.write_notices, state.app_data_dir);
    if (!deleted) return std::move(deleted).error();
  }
  for (const fs::path& tombstone : tombstones) {
    int err = vault_file_ops().remove_file(tombstone);
    if (err != 0 && err != ENOENT) return io_error("Failed to delete trashed folder", errno_code(err));
  }

  const fs::path trash = trash_dir(*root);
  {
    // Listed only after the folder passes, so pages they deleted do not appear again. What remains
    // includes top-level pages and files that do not parse, since only the extension is tested.
    DirListing listing = file_system().list_dir(trash);
    if (listing.open_error) return io_error("Failed to read trash directory", errno_code(listing.open_error));
    std::vector<fs::path> pages;
    for (const std::string& entry_name : listing.names) {
      const fs::path entry_path = trash / entry_name;
      if (has_json_extension(entry_path)) pages.push_back(entry_path);
    }
    if (listing.read_error) return io_error("Failed to read trash entry", errno_code(listing.read_error));
    for (const fs::path& page : pages) {
      int err = remove_recorded(page, state.write_notices);
      // Only a file that is already gone is passed over. Another error returns here, and the trash
      // order is then not cleared.
      if (err != 0 && err != ENOENT) return io_error("Failed to delete trashed page", errno_code(err));
    }
  }
  sync_dir_best_effort(trash);
  sync_dir_best_effort(tombstone_dir);
  (void)write_trash_order_to_disk(*root, {}, state.write_notices);
  // Emptying succeeds even if the empty order could not be saved, as the files themselves are gone
  // by now.
  return ok_status();
}

}  // namespace velmor
