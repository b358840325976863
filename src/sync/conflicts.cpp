/*
 * Finds and settles conflict copies, going by file names. Note copies are only announced as events
 * and stay on disk until resolve_icloud_conflict is called for one of them; order files are merged
 * at once, and the newest variant that parses wins. The watcher's batch and the scan command share
 * emit_conflicts, which lists the notes folder itself and needs no changed paths. Wherever a
 * version is to survive, it is written before any copy is deleted, so a failed write leaves the
 * copies for another attempt.
 */
#include "sync/conflicts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json/ascii.h"
#include "json/utf8.h"
#include "order/order_normalize.h"
#include "order/page_order.h"
#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "shell/vault_switch_gate.h"
#include "shell/write_notices.h"
#include "sync/sync_state.h"
#include "sync/vault_files.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/page_file.h"
#include "vault/ids.h"
#include "vault/page_versions.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

// Hex digits and the dash, the characters a UUID is written with. A space, bracket or dot ends a
// run, so "{id} 2.json" gives the id alone as its first run.
bool is_uuid_run_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// Names of a directory's entries; none when it cannot be listed.
std::vector<std::string> entry_names(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    // The view points into the directory entry, which the next readdir may overwrite, so the name
    // is copied.
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

// lstat does not follow links, so a symbolic link is refused even when it points at a regular
// file.
bool is_regular_no_follow(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The mtime key is left out when the time cannot be read, so a receiver must cope without it.
void emit_order_update(AppHandle& app, const fs::path& canonical) {
  OrderedJson payload{{"eventType", "modified"}, {"path", lossy_path_text(canonical)}};
  if (auto mtime = path_mtime_millis(canonical)) payload["mtime"] = *mtime;
  app.emit_all("icloud-sync-update", payload);
}

// Takes the content with the latest modification time among the files that can be read and parsed.
// The parser refuses a document by throwing, and such a file is skipped, so a newer but damaged
// copy cannot beat an older good one. The answer is empty when no variant qualifies.
template <class Content, class Parse>
std::optional<Content> newest_readable_variant(const std::vector<fs::path>& variants, Parse parse) {
  std::optional<Content> winner;
  std::chrono::system_clock::time_point winner_time{};
  for (const auto& path : variants) {
    std::string bytes;
    if (read_file_bytes(path, bytes) != 0) continue;
    Content content;
    try {
      content = parse(bytes);
    } catch (const std::exception&) {
      continue;
    }
    auto time = path_modified_or_epoch(path);
    // On equal times the later entry of the list wins: with variants at 100, 200 and 200 the third
    // is taken. The first readable one gets in whatever its time is.
    if (!winner || time >= winner_time) {
      winner = std::move(content);
      winner_time = time;
    }
  }
  return winner;
}

// Failed deletions are ignored; a variant left behind still differs from the canonical path, so
// the next merge picks it up again.
void delete_other_variants(const std::vector<fs::path>& variants, const fs::path& canonical) {
  for (const auto& path : variants)
    if (path != canonical) ::unlink(path.c_str());
}

IdList ids_or_empty(const fs::path& dir) {
  auto ids = list_note_ids_from_directory_listing(dir);
  return ids ? std::move(ids).value() : IdList{};
}

// Looks at the path text only, so "a/b/x" lies in "a/b" but not in "a". Both paths must be
// resolved beforehand, since links and dots are not followed here.
bool lies_directly_in(const fs::path& child, const fs::path& dir) { return child.parent_path() == dir; }

// The other version replaces the note as every page write does: a flushed temporary file
// renamed over it under the page-write lock, announced as the program's own write, so a crash
// or a full disk leaves the old note or the new one, never a torn one.
Status write_resolved_note(AppState& state, const fs::path& note, std::string_view bytes) {
  const fs::path dir = note.parent_path();
  std::lock_guard<std::mutex> page_writes(state.page_write_lock);
  // The temporary file sits in the note's own folder because a rename replaces a file in one step
  // only within a single file system.
  const fs::path temp = dir / temp_file_name_for(note);
  if (Status written = write_temp_file(temp, bytes, kTempPageFileActions); !written) {
    // The details may be an object with its own "error" text, which is preferred; otherwise the
    // message is used.
    const Json& details = written.error().details;
    return io_error_text("Write resolved note",
                         details.is_object() ? details.value("error", written.error().message) : written.error().message);
  }
  // Announced before the rename, because the watcher may notice the change at once. If the rename
  // fails the notice is withdrawn, or a later outside change of this note could pass for the
  // program's own.
  announce_write(state.write_notices, note, std::chrono::steady_clock::now());
  if (int err = file_system().rename(temp, note)) {
    withdraw_write(state.write_notices, note);
    discard_temp_file(temp);
    return io_error("Write resolved note", errno_code(err));
  }
  sync_dir_best_effort(dir);
  return ok_status();
}

}  // namespace

namespace {

// Empty text does not count as digits, so a name with nothing between the marker and ".json" is
// refused.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "{id}-conflict-{ms}.json" or "{id}-conflict-{ms}-{k}.json": the id, as written.
std::optional<std::string> kept_conflict_copy_id(std::string_view name) {
  constexpr std::string_view marker = "-conflict-";
  if (!name.ends_with(".json")) return std::nullopt;
  // The last marker counts, so everything before it, an earlier marker included, has to pass as
  // the id.
  const std::size_t at = name.rfind(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view suffix = name.substr(at + marker.size());
  // Cuts off ".json", which cannot overlap the marker. From "{id}-conflict-1700-2.json" this
  // leaves "1700-2"; the dash is at 4, and "1700" and "2" are checked separately.
  suffix.remove_suffix(5);
  const std::size_t dash = suffix.find('-');
  // Without a dash the first substr covers the whole suffix. A second dash is refused, because the
  // rest, as in "2-3", is then not all digits.
  if (!all_digits(suffix.substr(0, dash)) || (dash != std::string_view::npos && !all_digits(suffix.substr(dash + 1))))
    return std::nullopt;
  std::string_view id = name.substr(0, at);
  if (!is_accepted_uuid_text(id)) return std::nullopt;
  return std::string(id);
}

}  // namespace

std::optional<std::string> extract_uuid_from_name(std::string_view name) {
  // Has to come before the search for runs: in "{id}-conflict-" the run goes on through "-c", both
  // being run characters, so it would not be the bare id.
  if (auto kept = kept_conflict_copy_id(name)) return kept;
  std::size_t i = 0;
  while (i < name.size()) {
    if (!is_uuid_run_char(name[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < name.size() && is_uuid_run_char(name[i])) ++i;
    std::string_view run = name.substr(start, i - start);
    // A UUID has 32 hex digits without its dashes, so a shorter run cannot be one. After a refused
    // run the search goes on behind it, and the first accepted run wins.
    if (run.size() >= 32 && is_accepted_uuid_text(run)) return std::string(run);
  }
  return std::nullopt;
}

bool is_note_conflict_copy_name(std::string_view name) {
  if (fs::path(std::string(name)).extension() != ".json" || name == ".json") return false;
  // Standard names are ruled out first, since an id followed by ".json" would pass the id test
  // below.
  if (!is_valid_utf8(name) || is_standard_note_filename(name)) return false;
  std::string lower = ascii_lower(name);
  // One sign is enough, so "Plan (conflict).json" qualifies without an id, and emit_conflicts then
  // sends it with a null noteId.
  return lower.find("(conflict)") != std::string::npos || lower.ends_with(" 2.json") ||
         extract_uuid_from_name(name).has_value();
}

void emit_conflicts(AppHandle& app, const fs::path& root) {
  const fs::path notes = root / kPagesDirName;
  DIR* d = ::opendir(notes.c_str());
  if (!d) return;
  // The dot entries may be collected too; they have no ".json" extension and fail the name test.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  for (const auto& name : names) {
    if (!is_note_conflict_copy_name(name)) continue;
    auto id = extract_uuid_from_name(name);
    // Stays null when the name holds no id or no note with that id exists, which tells the
    // receiver that the copy has no counterpart.
    OrderedJson current = nullptr;
    if (id) {
      fs::path canonical = notes / (*id + ".json");
      struct stat st;
      if (::stat(canonical.c_str(), &st) == 0) current = lossy_path_text(canonical);
    }
    app.emit_all("icloud-conflict-detected", OrderedJson{{"noteId", id ? OrderedJson(*id) : OrderedJson(nullptr)},
                                                  {"currentPath", current},
                                                  {"conflictPath", lossy_path_text(notes / name)}});
  }
}

// Whatever stands between the prefix and ".json" is accepted, and case is ignored, so "page-order
// 2.json" is found as well as "Page-Order.json". The canonical file is not filtered out: it must
// compete with its copies for the newest time.
std::vector<fs::path> collect_order_file_variants(const fs::path& root, bool trash) {
  const fs::path app = root / ".app";
  std::vector<fs::path> variants;
  for (const auto& name : entry_names(app)) {
    std::string lower = ascii_lower(name);
    // A name with ".tmp" in it is taken for a write in progress and must be neither merged nor
    // deleted.
    if (lower.find(".tmp") != std::string::npos || !lower.ends_with(".json")) continue;
    if (!lower.starts_with(trash ? "trash-order" : "page-order")) continue;
    if (is_regular_no_follow(app / name)) variants.push_back(app / name);
  }
  // readdir promises no order; sorting makes a tie between equal times come out the same way each
  // time.
  std::sort(variants.begin(), variants.end());
  return variants;
}

// Paths are compared by their parts and not on disk, so the canonical path must be built from the
// same root as the list.
bool has_conflict_order_file_variant(const std::vector<fs::path>& variants, const fs::path& canonical) {
  return std::any_of(variants.begin(), variants.end(), [&](const fs::path& p) { return p != canonical; });
}

void resolve_active_order_file_conflicts_with_writes(AppHandle& app, AppState& state, const fs::path& root) {
  const fs::path canonical = active_page_order_path(root);
  auto variants = collect_order_file_variants(root, false);
  // With the canonical file alone there is nothing to merge, so nothing is rewritten and no event
  // is sent.
  if (!has_conflict_order_file_variant(variants, canonical)) return;
  IdList inventory = ids_or_empty(pages_dir(root));
  auto winner = newest_readable_variant<PageOrder>(variants, parse_page_order_document);
  // When no variant can be read, the order starts again from the notes found in the folder.
  PageOrder order = winner ? *winner : PageOrder{inventory, {}};
  // The variants go only once the winner is on disk: a failed write must not cost them all.
  if (write_page_order_to_disk(root, normalize_active_page_order_against_inventory(order, inventory),
                               state.write_notices))
    delete_other_variants(variants, canonical);
  emit_order_update(app, canonical);
}

// Takes the same steps as the active order, but the document is a plain id list and the inventory
// comes from the trash folder.
void resolve_trash_order_file_conflicts_with_writes(AppHandle& app, AppState& state, const fs::path& root) {
  const fs::path canonical = trash_page_order_path(root);
  auto variants = collect_order_file_variants(root, true);
  if (!has_conflict_order_file_variant(variants, canonical)) return;
  IdList inventory = ids_or_empty(trash_dir(root));
  auto winner = newest_readable_variant<IdList>(variants, parse_trash_order_document);
  IdList ids = winner ? *winner : inventory;
  if (write_trash_order_to_disk(root, normalize_simple_order_ids(ids, inventory), state.write_notices))
    delete_other_variants(variants, canonical);
  emit_order_update(app, canonical);
}

// The paths only choose which jobs run, and each job lists its folder afresh. Ten changed
// page-order files in a batch therefore cause one merge, and a path that has vanished meanwhile
// does not matter.
void process_conflict_batch(AppHandle& app, AppState& state, const fs::path& root, const std::set<fs::path>& batch) {
  bool notes = false, page_order = false, trash_order = false;
  for (const auto& path : batch) {
    // Only the name of the parent folder is compared, so the caller has to pass paths that belong
    // to this root.
    std::string parent = path.parent_path().filename().string();
    std::string name = ascii_lower(path.filename().string());
    if (parent == kPagesDirName) notes = true;
    if (parent == ".app" && name.starts_with("page-order")) page_order = true;
    if (parent == ".app" && name.starts_with("trash-order")) trash_order = true;
  }
  if (notes) emit_conflicts(app, root);
  if (page_order) resolve_active_order_file_conflicts_with_writes(app, state, root);
  if (trash_order) resolve_trash_order_file_conflicts_with_writes(app, state, root);
}

Status scan_icloud_conflicts(AppHandle& app, AppState& state) {
  auto sync_state = read_sync_state(app);
  if (!sync_state) return std::move(sync_state).error();
  // Sync being off is not an error: the command succeeds without sending events.
  if (!sync_state->icloud_enabled) return ok_status();
  auto root = get_vault_root(state);
  if (!root) return std::move(root).error();
  emit_conflicts(app, *root);
  return ok_status();
}

Status resolve_icloud_conflict(AppState& state, const std::string& note_id, const std::string& conflict_path,
                               bool keep_other_version) {
  // The id becomes part of a file name below, so it is checked before any path is built from it.
  if (!is_accepted_uuid_text(note_id)) return app_error("InvalidId", "Invalid note id");
  auto current_root = get_vault_root(state);
  if (!current_root) return std::move(current_root).error();
  VaultWriteHold hold(state, *current_root);
  const fs::path* root = &hold.root();
  const fs::path notes = *root / kPagesDirName;
  const fs::path canonical_note = notes / (note_id + ".json");

  // c_str() would end at the NUL, and realpath would then resolve a shorter path than the one
  // given.
  if (conflict_path.find('\0') != std::string::npos)
    return io_error_text("Failed to resolve conflict path", "path contains a NUL byte");
  char buffer[PATH_MAX];
  // realpath needs an existing file, so a copy that is already gone ends here with an error. Links
  // and ".." are resolved on both sides before the parents are compared.
  if (!::realpath(conflict_path.c_str(), buffer)) return io_error("Failed to resolve conflict path", errno_code(errno));
  // Copies the text out of the buffer, which the next realpath call overwrites.
  const fs::path conflict = buffer;
  if (!::realpath(notes.c_str(), buffer)) return io_error("Failed to resolve notes directory", errno_code(errno));
  const fs::path notes_resolved = buffer;
  // Only a conflict copy sitting directly in the notes folder: never a note itself (the page's
  // own file included), never a file in a subfolder or elsewhere.
  if (!lies_directly_in(conflict, notes_resolved) || is_standard_note_filename(conflict.filename().string()))
    return app_error("InvalidVault", "Conflict path is outside the vault notes directory");

  // When the present note is to stay, this block is skipped and the copy is simply deleted.
  if (keep_other_version) {
    std::string bytes;
    if (int err = read_file_bytes(conflict, bytes); err != 0) return io_error("Read conflict note", errno_code(err));
    struct stat st;
    if (::stat(canonical_note.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      std::string current;
      int err = read_file_bytes(canonical_note, current);
      // The present note is offered to the version store before it is replaced. A failed read does
      // not stop the resolution; ENOENT is not even logged, as the note merely vanished after the
      // stat.
      if (err == 0)
        snapshot_page_version_best_effort(state.app_data_dir, note_id, current);
      else if (err != ENOENT)
        log_line(fmt::format("[icloud] warning: failed to snapshot canonical note before conflict resolution ({}): {}",
                             lossy_path_text(canonical_note), os_error_text(err)));
    }
    // A copy that is no page would replace a good note with something no listing shows.
    if (auto page = parse_page_file(bytes, "Parse conflict note"); !page) return std::move(page).error();
    if (int err = create_dir_all(notes); err != 0) return io_error("Create notes directory", errno_code(err));
    if (Status written = write_resolved_note(state, canonical_note, bytes); !written) return written;
  }
  // Comes last because until the write above has succeeded this file may be the sole holder of the
  // chosen version.
  if (::unlink(conflict.c_str()) != 0) return io_error("Delete conflict note", errno_code(errno));
  return ok_status();
}

}  // namespace velmor
