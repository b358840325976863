/*
 * Carries out the trashing of one page or of a folder with its pages, holding the trash lock from
 * start to end. Page files go first and the order files last, so a failed order write costs a
 * position and not a page. Where a trashed copy exists already, it wins and the active one is
 * removed after being kept as a version. The page write lock is taken inside the trash lock, and
 * only around the page moves and removals. Moves into the trash and removals are announced
 * beforehand and withdrawn when they fail.
 */
#include "order/trash_moves.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_set>

#include "shell/file_system.h"
#include "json/json_reader.h"
#include "order/active_copies.h"
#include "order/file_ops.h"
#include "order/folder_pages.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/trash_lock.h"
#include "order/trash_paths.h"
#include "shell/time_util.h"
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

// Removes the active copy of a page whose trashed copy already exists.
Status remove_active_duplicate(const fs::path& active, std::string_view id, WriteNotices& notices,
                               const fs::path& app_data_dir) {
  // ENOENT counts as success because the aim, no active copy left, is already met. The
  // announcement is still withdrawn, as for other errors, since no removal followed it.
  announce_write(notices, active, Clock::now());
  int err = remove_active_copy_keeping_version(active, id, app_data_dir);
  if (err == 0) return ok_status();
  withdraw_write(notices, active);
  if (err == ENOENT) return ok_status();
  return io_error("Remove active page during trash reconciliation", errno_code(err));
}

// A failure is only logged, because the page file has already moved by then. The trash list still
// shows a page its order lacks, after the ordered ones.
void move_id_to_trash_order(const fs::path& root, std::string_view id, WriteNotices& notices,
                            std::string_view failure_text) {
  Status moved = move_id_between_orders(id, page_order_path(root), trash_page_order_path(root), root, notices);
  if (!moved) log_line(fmt::format("[order] {} {} between order files: {}", failure_text, id, moved.error().message));
}

struct DoneMove {
  fs::path from;
  fs::path to;
};

// Puts moved pages back, latest first. Never over a file that appeared at the source meanwhile:
// the page then stays in the trash, where the start-up reconciliation finds it.
void undo_moves(const std::vector<DoneMove>& done) {
  // The result of each step is ignored, so one page that cannot go back does not keep the others
  // in the trash.
  for (auto it = done.rbegin(); it != done.rend(); ++it) (void)vault_file_ops().move_noreplace(it->to, it->from);
}

// Two files can carry the same stored id, and the order files need it once. The first occurrence
// sets the position, moves before deletions: moves a, a, b and deletions c give a, b, c, the
// sequence in which new ids are later appended to the trash order.
IdList unique_ids(const FolderMemberPages& members) {
  IdList ids;
  std::unordered_set<std::string> seen;
  for (const std::vector<MemberPage>* list : {&members.moves, &members.deletions})
    for (const MemberPage& page : *list)
      if (seen.insert(page.id).second) ids.push_back(page.id);
  return ids;
}

}  // namespace

// Both paths are built before the disk is touched, so an unacceptable id ends the command early. A
// page without an active file is "NotFound" even when a trashed copy exists.
Status trash_page(AppState& state, std::string_view id) {
  auto lock = state.trash_lock.lock();
  if (lock.poisoned()) return trash_state_unavailable();
  auto root = get_vault_root(state);
  if (!root) return std::move(root).error();

  auto active = page_path(*root, id);
  if (!active) return std::move(active).error();
  auto trashed = trash_page_path(*root, id);
  if (!trashed) return std::move(trashed).error();
  if (!has_metadata(*active)) return app_error("NotFound", "Note not found");

  const fs::path pages = active->parent_path();
  // This check only picks the route. The rename below refuses an occupied target itself, so a copy
  // arriving in between is not overwritten but sends the command down the reconcile route.
  bool reconcile = has_metadata(*trashed);
  if (!reconcile) {
    std::lock_guard<std::mutex> page_writes(state.page_write_lock);
    const auto now = Clock::now();
    announce_write(state.write_notices, *active, now);
    // A rename changes two names, so both are announced, and both are withdrawn if it fails.
    announce_write(state.write_notices, *trashed, now);
    int err = vault_file_ops().move_noreplace(*active, *trashed);
    if (err != 0) {
      withdraw_write(state.write_notices, *active);
      withdraw_write(state.write_notices, *trashed);
      // A trashed copy that appeared since the check wins like one that was there before.
      if (err != EEXIST) return io_error("Move page to trash", errno_code(err));
      reconcile = true;
    }
  }
  if (!reconcile) {
    sync_dir_best_effort(pages);
    sync_dir_best_effort(trash_dir(*root));
    move_id_to_trash_order(*root, id, state.write_notices, "trash_page failed to move");
    return ok_status();
  }

  {
    // The lock is taken anew because the move block has released it. Widening that block over this
    // one would lock a std::mutex twice from one thread, which is undefined.
    std::lock_guard<std::mutex> page_writes(state.page_write_lock);
    if (Status removed = remove_active_duplicate(*active, id, state.write_notices, state.app_data_dir); !removed)
      return removed;
  }
  sync_dir_best_effort(pages);
  move_id_to_trash_order(*root, id, state.write_notices, "trash_page reconcile failed to move");
  return ok_status();
}

// Changes nothing on disk, so an error here leaves the folder as it was. The id stored in the
// file, not the file name, picks the trashed path. Two members with one id and no trashed copy
// both land in the moves; the mover sorts that out.
Result<FolderMemberPages> collect_folder_member_pages_for_trash(const fs::path& root, std::string_view folder_id) {
  FolderMemberPages members;
  Status scanned = scan_folder_pages(
      pages_dir(root), kPageDirTexts, folder_id, [&](const fs::path& path, PageFile& page) -> Status {
        auto trashed = trash_page_path(root, page.id);
        if (!trashed) return std::move(trashed).error();
        auto& list = has_metadata(*trashed) ? members.deletions : members.moves;
        // The id is moved out last, since the trashed path above is built from it.
        list.push_back(MemberPage{path, std::move(page.id)});
        return ok_status();
      });
  if (!scanned) return std::move(scanned).error();
  return members;
}

// Expects the caller to hold the page write lock. Removals wait until the moves are through,
// because the undo can only rename files back and does not bring a removed one back. Example:
// moves A and B share an id and C is a deletion. A is renamed, B meets EEXIST and is put off, then
// C and B are removed.
Status move_folder_member_pages_to_trash(const fs::path& root, const std::vector<MemberPage>& moves,
                                         const std::vector<MemberPage>& deletions,
                                         WriteNotices& notices, const fs::path& app_data_dir) {
  std::vector<DoneMove> done;
  std::vector<MemberPage> late_deletions;
  for (const MemberPage& page : moves) {
    auto trashed = trash_page_path(root, page.id);
    if (!trashed) {
      undo_moves(done);
      return std::move(trashed).error();
    }
    const auto now = Clock::now();
    announce_write(notices, page.path, now);
    announce_write(notices, *trashed, now);
    int err = vault_file_ops().move_noreplace(page.path, *trashed);
    if (err == 0) {
      done.push_back({page.path, *trashed});
      continue;
    }
    withdraw_write(notices, page.path);
    withdraw_write(notices, *trashed);
    if (err == EEXIST) {
      // Another member with the same stored id, or a copy a sync brought in: the trashed copy
      // wins and this one is kept as a version before it goes.
      late_deletions.push_back(page);
      continue;
    }
    undo_moves(done);
    return io_error("Move page to trash", errno_code(err));
  }
  // The const reference gives both addresses in the braced list the same pointer type; a const and
  // a non-const pointer would not deduce.
  const std::vector<MemberPage>& late = late_deletions;
  for (const std::vector<MemberPage>* list : {&deletions, &late}) {
    for (const MemberPage& page : *list) {
      if (Status removed = remove_active_duplicate(page.path, page.id, notices, app_data_dir); !removed) {
        undo_moves(done);
        return removed;
      }
    }
  }
  // One sync for each directory after the whole batch is enough, as the renames changed entries in
  // both.
  sync_dir_best_effort(pages_dir(root));
  sync_dir_best_effort(trash_dir(root));
  return ok_status();
}

void move_ids_active_to_trash_order_files(const fs::path& root, WriteNotices& notices,
                                          const IdList& ids, const std::optional<std::string>& folder_id,
                                          std::string_view prefix) {
  if (ids.empty()) return;
  // Both orders are read and normalised before any id moves, so the edits below work on the
  // cleaned lists.
  PageOrderRead pages = shallow_normalize_stored_page_order_best_effort(root, notices, prefix);
  SimpleOrderRead trash =
      shallow_normalize_stored_trash_order_best_effort(root, notices, "[trash-order] active->trash destination normalize:");
  bool trash_changed = false;
  bool pages_changed = false;
  for (const std::string& id : ids) {
    // An id already in the trash order keeps its place and others go to the end: trash order a
    // with ids a, b becomes a, b.
    if (std::find(trash.ids.begin(), trash.ids.end(), id) == trash.ids.end()) {
      trash.ids.push_back(id);
      trash_changed = true;
    }
    if (remove_page_from_order(pages.order, id)) pages_changed = true;
  }
  if (folder_id && pages.order.folders.erase(*folder_id) > 0) pages_changed = true;
  // Writes only on a change, and leaves a file that could not be parsed alone, because the list in
  // memory does not reflect what that file holds.
  if (trash_changed && trash.status != OrderParseStatus::Unparseable)
    (void)write_trash_order_to_disk(root, trash.ids, notices);
  if (pages_changed && pages.status != OrderParseStatus::Unparseable)
    (void)write_page_order_to_disk(root, pages.order, notices);
}

Status trash_folder(AppState& state, const fs::path& root, std::string_view folder_id) {
  auto lock = state.trash_lock.lock();
  if (lock.poisoned()) return trash_state_unavailable();

  auto folder_file = folder_path(root, folder_id);
  if (!folder_file) return std::move(folder_file).error();
  auto canonical_tombstone = trash_folder_path(root, folder_id);
  if (!canonical_tombstone) return std::move(canonical_tombstone).error();
  auto tombstones = list_trashed_folder_tombstone_paths(root, folder_id);
  if (!tombstones) return std::move(tombstones).error();
  if (!has_metadata(*folder_file)) return app_error("NotFound", "Folder not found");

  // Any existing tombstone, under the canonical name or another, turns the command into a
  // reconciliation that writes no second one.
  const bool first_trashing = tombstones->empty() && !has_metadata(*canonical_tombstone);
  // The folder record is read before any page moves, so an unreadable folder file stops the
  // command with every page still in place.
  std::optional<FolderFile> tombstone;
  if (first_trashing) {
    std::string bytes;
    if (int err = read_file_bytes(*folder_file, bytes)) return io_error("Read folder", errno_code(err));
    auto parsed = parse_folder_file(bytes, "Parse folder");
    if (!parsed) return std::move(parsed).error();
    tombstone = std::move(parsed).value();
  }

  auto members = collect_folder_member_pages_for_trash(root, folder_id);
  if (!members) return std::move(members).error();
  // Ids of moves and deletions alike change over, since either way the page ends with a trashed
  // copy and no active one.
  const IdList ids = unique_ids(*members);
  const std::optional<std::string> folder(std::in_place, folder_id);

  {
    std::lock_guard<std::mutex> page_writes(state.page_write_lock);
    if (Status moved = move_folder_member_pages_to_trash(root, members->moves, members->deletions,
                                                         state.write_notices, state.app_data_dir);
        !moved)
      return moved;
  }

  // The tombstone is written before the folder file is removed. In the reverse order a failed
  // write would lose the folder record. If the removal fails, both files exist and a repeated
  // command takes the reconcile route.
  if (first_trashing) {
    tombstone->updated_at = now_rfc3339();
    auto bytes = serialize_folder_file(*tombstone, "Serialize folder");
    if (!bytes) return std::move(bytes).error();
    if (Status written = atomic_write_bytes(trash_folders_dir(root), *canonical_tombstone, *bytes); !written)
      return written;
    if (int err = vault_file_ops().remove_file(*folder_file)) return io_error("Remove folder", errno_code(err));
    sync_dir_best_effort(folders_dir(root));
    sync_dir_best_effort(trash_folders_dir(root));
    move_ids_active_to_trash_order_files(root, state.write_notices, ids, folder,
                                         "[page-order] trash_folder active->trash normalize:");
    return ok_status();
  }

  // A tombstone exists already: it stays as it is, only the folder file goes.
  if (int err = vault_file_ops().remove_file(*folder_file); err != 0 && err != ENOENT)
    return io_error("Remove active folder during trash reconciliation", errno_code(err));
  // A folder file that vanished in the meantime is accepted on this route, since a tombstone
  // already stands for the folder.
  sync_dir_best_effort(folders_dir(root));
  move_ids_active_to_trash_order_files(root, state.write_notices, ids, folder,
                                       "[page-order] trash_folder active->trash normalize (reconcile):");
  return ok_status();
}

}  // namespace velmor
