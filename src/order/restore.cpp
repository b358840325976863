/*
 * Moves trashed pages and folders back into the active directories, then brings the order files in
 * line. Both entry points take the trash lock first and take the page write lock inside it, around
 * choosing ids and writing pages. A page is written to its active place before its trashed file is
 * removed, so an interruption between the two leaves two copies rather than none. A folder restore
 * puts the folder's own file back before the pages that name it. The order files come last, and a
 * failed write there does not fail the restore.
 */
#include "order/restore.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <sys/stat.h>
#include <uuid/uuid.h>

#include "shell/file_system.h"
#include "json/json_reader.h"
#include "order/file_ops.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/trash_lock.h"
#include "order/trash_paths.h"
#include "shell/time_util.h"
#include "shell/write_notices.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/folder_file.h"
#include "vault/folders.h"
#include "vault/ids.h"
#include "vault/json_dir_scan.h"
#include "vault/page_file.h"
#include "vault/page_store.h"
#include "vault/page_summary.h"
#include "vault/page_titles.h"
#include "vault/untitled_names.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

using Clock = std::chrono::steady_clock;

// Looks at the entry itself and does not follow links, so a dangling symlink still counts as
// occupying its name.
bool exists_no_follow(const fs::path& path) {
  struct stat st;
  return file_system().lstat(path, st) == 0;
}

fs::path id_file(const fs::path& dir, std::string_view id) {
  std::string name(id);
  name += ".json";
  return dir / name;
}

// An id is taken when an active page has it, or when a trashed file other than the one being
// restored has it: that page would be both active and trashed, and the start-up reconciliation
// would remove the active copy.
bool id_taken(const fs::path& root, std::string_view id, const fs::path& restoring) {
  if (exists_no_follow(id_file(pages_dir(root), id))) return true;
  const fs::path trashed = id_file(trash_dir(root), id);
  // `restoring` is compared as a path, so it must be built from the same trash directory. If the
  // file being restored is a.json but holds the id b, a separate trashed b.json makes b taken; if
  // b.json itself is being restored, it does not.
  return trashed != restoring && exists_no_follow(trashed);
}

// The page keeps its own id when it is free, else takes the first free fresh id derived from
// `derive_from`.
Result<std::string> choose_restored_id(const fs::path& root, const std::string& own_id, std::string_view derive_from,
                                       const fs::path& restoring) {
  // This id comes from the file's contents and is about to become a file name, so it is checked
  // before a path is built from it.
  if (!is_accepted_uuid_text(own_id)) return app_error("InvalidId", "Invalid page id");
  if (!id_taken(root, own_id, restoring)) return own_id;
  // Candidates depend only on `derive_from` and n, so the same ones are tried in the same order
  // each time. With candidates 1 and 2 taken, the third is returned.
  for (std::uint32_t n = 1;; ++n) {
    std::string candidate = restore_candidate_id(derive_from, n);
    if (!id_taken(root, candidate, restoring)) return candidate;
  }
}

bool wants_untitled_check(const PageFile& page) {
  // Both conditions must hold: a page with text in its title node keeps its title even if that
  // title looks like a numbered one.
  return extract_title_text(page.content).empty() && parse_untitled_suffix(page.title).has_value();
}

// An empty title node with a numbered "Untitled" title that the folder already uses moves on to
// the next free number.
void renumber_untitled(PageFile& page, const TitleSet& titles) {
  if (!wants_untitled_check(page) || !titles.contains(page.title)) return;
  // The suffix is known to parse, since wants_untitled_check just accepted it. The search starts
  // one past the page's own number: a taken number 2 looks for a free one from 3 on.
  page.title = next_available_untitled(titles, *parse_untitled_suffix(page.title) + 1);
}

Status write_restored_page(WriteNotices& notices, const fs::path& root, const PageFile& page,
                           const fs::path& trashed) {
  // Serialised before anything is announced or written, so a failure here leaves both directories
  // as they were.
  auto bytes = serialize_page_file(page, "Serialize page");
  if (!bytes) return std::move(bytes).error();
  const fs::path pages = pages_dir(root);
  const fs::path target = id_file(pages, page.id);
  // The notice is recorded before the file changes, and withdrawn on failure so that none is left
  // for a write that did not happen.
  announce_write(notices, target, Clock::now());
  if (Status written = atomic_write_bytes(pages, target, *bytes); !written) {
    withdraw_write(notices, target);
    return written;
  }
  announce_write(notices, trashed, Clock::now());
  // Reached only once the active copy is written. If the removal fails, that copy stays and the
  // error goes to the caller.
  if (int err = vault_file_ops().remove_file(trashed)) {
    withdraw_write(notices, trashed);
    return io_error("Remove trashed page", errno_code(err));
  }
  return ok_status();
}

}  // namespace

std::string restore_candidate_id(std::string_view page_id, std::uint32_t n) {
  std::string name = "velmor:restore:";
  name += page_id;
  name += ':';
  name += std::to_string(n);
  uuid_t out;
  uuid_generate_sha1(out, *uuid_get_template("url"), name.data(), name.size());
  // 36 characters of UUID text plus the terminating NUL, which the returned string leaves out.
  char text[37];
  uuid_unparse_lower(out, text);
  return std::string(text, 36);
}

// `id` names the trashed file, while the id stored inside that file is the one the page tries to
// keep. The two may differ, so `id` serves for finding the file, deriving fresh candidates and
// clearing the trash order, and the final `page.id` for everything active.
Result<std::string> restore_page(AppState& state, const fs::path& root, std::string_view id) {
  auto lock = state.trash_lock.lock();
  if (lock.poisoned()) return trash_state_unavailable();

  auto trashed = trash_page_path(root, id);
  if (!trashed) return std::move(trashed).error();
  // Tested before reading, so that a missing file is answered as NotFound and not as a read error.
  if (!has_metadata(*trashed)) return app_error("NotFound", "Note not found");
  auto bytes = read_page_bytes(*trashed);
  if (!bytes) return std::move(bytes).error();
  auto parsed = parse_page_file(*bytes, "Parse page");
  if (!parsed) return std::move(parsed).error();
  PageFile page = std::move(parsed).value();

  // A folder that is gone, or itself in the trash, sends the page to the top level.
  if (page.folder_id && !(is_accepted_uuid_text(*page.folder_id) && has_metadata(id_file(folders_dir(root), *page.folder_id))))
    page.folder_id.reset();

  {
    // No save can create the chosen id between the check and the write.
    std::lock_guard<std::mutex> page_writes(state.page_write_lock);
    auto final_id = choose_restored_id(root, page.id, id, *trashed);
    if (!final_id) return std::move(final_id).error();
    page.id = *final_id;

    if (wants_untitled_check(page)) {
      // The folder has been settled by now, so the titles compared are those of the place where
      // the page will land, the top level included. They are read only for a page that may need
      // renumbering.
      auto titles = titles_in_folder(root, page.folder_id);
      if (!titles) return std::move(titles).error();
      renumber_untitled(page, *titles);
    }

    if (Status written = write_restored_page(state.write_notices, root, page, *trashed); !written)
      return std::move(written).error();
  }
  sync_dir_best_effort(trash_dir(root));
  sync_dir_best_effort(pages_dir(root));
  move_ids_trash_to_active_order_files(root, state.write_notices, {RestoredPage{page.id, page.folder_id}},
                                       {std::string(id)}, "[page-order] restore_page trash->active normalize:");
  return page.id;
}

// Works in stages: choose and parse a tombstone, write the active folder file, remove the
// tombstones, collect the folder's pages from the trash, then restore them one by one. An error
// returns at once, and the stages already finished are not rolled back.
Status restore_folder(AppState& state, const fs::path& root, std::string_view id) {
  auto lock = state.trash_lock.lock();
  if (lock.poisoned()) return trash_state_unavailable();

  auto tombstones = list_trashed_folder_tombstone_paths(root, id);
  if (!tombstones) return std::move(tombstones).error();
  // Several tombstones can stand for one folder id. One supplies the contents, and the whole list
  // is removed further down.
  auto chosen = preferred_trashed_folder_tombstone_path(*tombstones, id);
  if (!chosen || !has_metadata(*chosen)) return app_error("NotFound", "Folder not found");
  std::string bytes;
  if (int err = read_file_bytes(*chosen, bytes)) return io_error("Read folder", errno_code(err));
  auto parsed = parse_folder_file(bytes, "Parse folder");
  if (!parsed) return std::move(parsed).error();
  FolderFile folder = std::move(parsed).value();

  auto keys = folder_name_keys(root);
  if (!keys) return std::move(keys).error();
  folder.name = unique_folder_name(folder.name, *keys);
  folder.updated_at = now_rfc3339();

  // The path comes from the id stored in the tombstone, not from the argument, and an existing
  // entry there is refused before anything is written.
  auto folder_file = folder_path(root, folder.id);
  if (!folder_file) return std::move(folder_file).error();
  if (exists_no_follow(*folder_file)) return app_error("Conflict", "Folder already exists");
  auto folder_bytes = serialize_folder_file(folder, "Serialize folder");
  if (!folder_bytes) return std::move(folder_bytes).error();
  announce_write(state.write_notices, *folder_file, Clock::now());
  if (Status written = atomic_write_bytes(folders_dir(root), *folder_file, *folder_bytes); !written) {
    withdraw_write(state.write_notices, *folder_file);
    return written;
  }

  // A tombstone that has already gone counts as removed, though its notice is still withdrawn
  // because no change will follow. Another error ends the restore.
  for (const fs::path& tombstone : *tombstones) {
    announce_write(state.write_notices, tombstone, Clock::now());
    int err = vault_file_ops().remove_file(tombstone);
    if (err != 0) withdraw_write(state.write_notices, tombstone);
    if (err != 0 && err != ENOENT) return io_error("Remove trashed folder", errno_code(err));
  }
  sync_dir_best_effort(trash_folders_dir(root));

  auto titles = titles_in_folder(root, folder.id);
  if (!titles) return std::move(titles).error();

  // Every member is read before the first is restored.
  struct Member {
    fs::path path;
    PageFile page;
  };
  std::vector<Member> members;
  Status scanned = scan_json_files(trash_dir(root), kTrashDirTexts, JsonDirNames::any_json,
                                   [&](const fs::path& path, std::string_view, const std::string& file_bytes) -> Status {
                                     try {
                                       PageFile page = read_page_file(file_bytes);
                                       // A page without a folder never matches, because an empty
                                       // optional differs from every id. A page that does not
                                       // parse is logged and stays in the trash while the scan
                                       // goes on.
                                       if (page.folder_id == folder.id) members.push_back({path, std::move(page)});
                                     } catch (const JsonReadError& e) {
                                       log_invalid_json_skip("page", path, e.what());
                                     }
                                     return ok_status();
                                   });
  if (!scanned) return scanned;

  IdList dropped;
  std::vector<RestoredPage> restored;
  {
    // Held over the whole loop, so a chosen id stays free until it is written, and a page restored
    // earlier in the loop already counts as taken for the next.
    std::lock_guard<std::mutex> page_writes(state.page_write_lock);
    for (Member& member : members) {
      PageFile& page = member.page;
      // Recorded before the id may be replaced, since the trash order is cleared by the old id.
      dropped.push_back(page.id);
      const std::string own_id = page.id;
      auto final_id = choose_restored_id(root, own_id, own_id, member.path);
      if (!final_id) return std::move(final_id).error();
      page.id = *final_id;
      renumber_untitled(page, *titles);
      // Makes this title visible to the members that follow. If two members both carry number 2
      // and the folder has none, the first keeps 2 and the second looks from 3 on.
      titles->insert(page.title);
      restored.emplace_back(page.id, folder.id);
      if (Status written = write_restored_page(state.write_notices, root, page, member.path); !written)
        return written;
    }
  }
  sync_dir_best_effort(trash_dir(root));
  sync_dir_best_effort(pages_dir(root));
  move_ids_trash_to_active_order_files(root, state.write_notices, restored, dropped,
                                       "[page-order] restore_folder trash->active normalize:");
  return ok_status();
}

void move_ids_trash_to_active_order_files(const fs::path& root, WriteNotices& notices,
                                          const std::vector<RestoredPage>& restored, const IdList& dropped,
                                          std::string_view prefix) {
  if (restored.empty() && dropped.empty()) return;
  PageOrderRead pages = shallow_normalize_stored_page_order_best_effort(root, notices, prefix);
  SimpleOrderRead trash =
      shallow_normalize_stored_trash_order_best_effort(root, notices, "[trash-order] trash->active source normalize:");
  // Inserting from the last to the first leaves them at the front in their given order.
  for (auto it = restored.rbegin(); it != restored.rend(); ++it)
    insert_page_id_into_order_front(pages.order, it->first, it->second);
  // An order file that could not be parsed is not overwritten with the edited list, which is then
  // simply dropped.
  if (!restored.empty() && pages.status != OrderParseStatus::Unparseable)
    (void)write_page_order_to_disk(root, pages.order, notices);
  bool removed = false;
  // The call stands to the left of `||` so that it runs for every id. The other way round, the
  // first hit would short-circuit the rest and leave their ids in the list.
  for (const std::string& id : dropped) removed = remove_first_id(trash.ids, id) || removed;
  if (removed && trash.status != OrderParseStatus::Unparseable)
    (void)write_trash_order_to_disk(root, trash.ids, notices);
}

}  // namespace velmor
