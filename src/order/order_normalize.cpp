/*
 * Brings stored page and trash orders in line with the pages that exist. The shallow rules compare
 * ids with the file names of a directory; the fuller rule reads the page summaries and files each
 * page under the folder it names. Both keep the stored sequence, drop unknown ids, append unlisted
 * ones and place each id once. Around these rules stand in-memory readers that write nothing and
 * best-effort functions that save a changed order, unless the stored file was unparseable. Both
 * fall back to the stored order when the listing fails.
 */
#include "order/order_normalize.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <unordered_map>

#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/page_summary.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

using IdSet = std::unordered_set<std::string>;
// Views of ids held by the lists a rule reads, which outlive it: no copy of each id per set.
using IdViews = std::unordered_set<std::string_view>;

// The strings stay in `ids`, so that list must not be changed or destroyed while the views are in
// use.
IdViews views_of(const IdList& ids) {
  IdViews views;
  views.reserve(ids.size());
  for (const std::string& id : ids) views.insert(id);
  return views;
}

// Adds the id to the list when the rule allows it and it has not been placed yet.
void place(IdList& list, IdViews& seen, const std::string& id) {
  // The first placement wins and later ones are ignored. `seen` views the caller's `id`, not the
  // copy in `list`, whose strings can move as the vector grows.
  if (seen.insert(id).second) list.push_back(id);
}

// Passes a listing error on, so that the caller decides between failing and falling back to the
// stored order.
Result<PageOrder> shallow_against_dir(const PageOrder& stored, const fs::path& dir) {
  auto inventory = list_note_ids_from_directory_listing(dir);
  if (!inventory) return std::move(inventory).error();
  return normalize_active_page_order_against_inventory(stored, *inventory);
}

}  // namespace

Result<IdList> list_note_ids_from_directory_listing(const fs::path& dir) {
  DirListing listing = file_system().list_dir(dir);
  if (listing.open_error) return io_error("Failed to read notes directory", errno_code(listing.open_error));
  IdList ids;
  // An entry's name is its whole final component: read it alone, not joined to the folder.
  for (const std::string& entry_name : listing.names)
    if (auto id = uuid_json_file_id_from_path(fs::path(entry_name))) ids.push_back(std::move(*id));
  // A listing that broke off is refused as a whole: ids missing from a partial one would look like
  // deleted pages and be dropped from the order.
  if (listing.read_error) return io_error("Failed to read note entry", errno_code(listing.read_error));
  // Directory listings come in no fixed sequence. Sorting makes the result repeatable, so unlisted
  // pages are appended by id, and it brings equal ids together for the unique step.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Unlike the listing above, this keeps partial results and hides errors from the caller. An empty
// set can mean a failed read, so an absent id does not prove that its file is gone.
std::unordered_set<std::string> collect_uuid_json_file_ids_best_effort(const fs::path& dir, std::string_view prefix) {
  IdSet ids;
  DirListing listing = file_system().list_dir(dir);
  if (listing.open_error) {
    log_line(fmt::format("{} failed to read directory {}: {}", prefix, lossy_path_text(dir), os_error_text(errno_code(listing.open_error))));
    return ids;
  }
  for (const std::string& entry_name : listing.names)
    if (auto id = uuid_json_file_id_from_path(fs::path(entry_name))) ids.insert(std::move(*id));
  // A broken entry ends the system's listing; what was gathered stays.
  if (listing.read_error) log_line(fmt::format("{} failed to read directory entry: {}", prefix, os_error_text(errno_code(listing.read_error))));
  return ids;
}

// Stored [c, x, a, c] against inventory [a, b, c] gives [c, a, b]: x has no file, the second c is
// already placed, and b is appended as unlisted.
IdList normalize_simple_order_ids(const IdList& stored, const IdList& inventory) {
  const IdViews present = views_of(inventory);
  IdViews seen;
  seen.reserve(inventory.size());
  IdList out;
  for (const auto& id : stored)
    if (present.count(id)) place(out, seen, id);
  for (const auto& id : inventory) place(out, seen, id);
  return out;
}

// `root` is walked first, so it wins over the folders. Stored root [a, b] with F [b, c] and G [z],
// against inventory [a, b, c, d], gives root [a, b, d] and F [c], while G disappears.
PageOrder normalize_active_page_order_against_inventory(const PageOrder& stored, const IdList& inventory) {
  const IdViews present = views_of(inventory);
  IdViews seen;
  seen.reserve(inventory.size());
  PageOrder out;
  for (const auto& id : stored.root)
    if (present.count(id)) place(out.root, seen, id);
  // The folder map is ordered by id, which is the order the rule walks the folders in.
  for (const auto& [folder, ids] : stored.folders) {
    IdList kept;
    for (const auto& id : ids)
      if (present.count(id)) place(kept, seen, id);
    // Emptied folder lists are left out, so a stored order that holds an empty list compares as
    // different and counts as changed.
    if (!kept.empty()) out.folders.emplace(folder, std::move(kept));
  }
  // Unlisted pages go to the end of the top level even if their files name a folder, because only
  // file names were read here.
  for (const auto& id : inventory) place(out.root, seen, id);
  return out;
}

// Writes nothing, and fails when the pages directory cannot be listed, where the best-effort
// functions below go on with the stored order.
Result<PageOrder> shallow_normalize_active_page_order(const fs::path& root) {
  return shallow_against_dir(read_page_order_from_disk(root).order, pages_dir(root));
}

Result<IdList> shallow_normalize_order_from_stored(const IdList& stored, const fs::path& dir) {
  auto inventory = list_note_ids_from_directory_listing(dir);
  if (!inventory) return std::move(inventory).error();
  return normalize_simple_order_ids(stored, *inventory);
}

// The page files decide which folder a page is in; `given` only supplies the sequence. If `given`
// has p at the top level but its summary names F, the root loop skips p and the folder loop puts
// it into F.
PageOrder normalize_page_order_for_vault_best_effort(const fs::path& root, const PageOrder& given, std::string_view prefix) {
  auto listed = list_page_summaries(pages_dir(root));
  if (!listed) {
    log_line(fmt::format("{} {}", prefix, listed.error().message));
    return given;
  }
  std::vector<PageSummary>& summaries = *listed;
  // Creation times are compared as text, not as instants.
  std::stable_sort(summaries.begin(), summaries.end(), [](const PageSummary& a, const PageSummary& b) {
    // Equal creation texts are decided by id, so the result does not depend on the sequence in
    // which the files were listed.
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.id < b.id;
  });
  // Each id's folder as its last summary names it; the summaries outlive the views.
  std::unordered_map<std::string_view, const std::optional<std::string>*> folder_of;
  // The keys and pointers below refer into the elements of `summaries`, so it must not be sorted,
  // grown or shrunk from here on.
  folder_of.reserve(summaries.size());
  IdList unfiled;
  std::map<std::string, IdList> by_folder;
  for (const auto& s : summaries) {
    folder_of.insert_or_assign(std::string_view(s.id), &s.folder_id);
    if (s.folder_id) by_folder[*s.folder_id].push_back(s.id);
    else unfiled.push_back(s.id);
  }

  IdViews seen;
  seen.reserve(summaries.size());
  PageOrder out;
  for (const auto& id : given.root) {
    auto it = folder_of.find(id);
    // it->second points to an optional folder: the * reaches the optional and the ! tests that it
    // is empty, so only pages without a folder stay at the top level.
    if (it != folder_of.end() && !*it->second) place(out.root, seen, id);
  }
  for (const auto& id : unfiled) place(out.root, seen, id);
  // Folders come from the summaries, so one that `given` lists but no page names is dropped. With
  // given F [q, p] and pages p, q, r created in that sequence in F, the result is [q, p, r].
  for (const auto& [folder, named] : by_folder) {
    IdList kept;
    if (auto given_list = given.folders.find(folder); given_list != given.folders.end()) {
      for (const auto& id : given_list->second) {
        auto it = folder_of.find(id);
        // An optional without a value never equals `folder`, so a page without a folder is passed
        // over here as well.
        if (it != folder_of.end() && *it->second == folder) place(kept, seen, id);
      }
    }
    for (const auto& id : named) place(kept, seen, id);
    // `kept` is empty only when the ids named here were all placed earlier, as when two summaries
    // share an id.
    if (!kept.empty()) out.folders.emplace(folder, std::move(kept));
  }
  return out;
}

PageOrder shallow_normalize_page_order_in_memory(const fs::path& root, std::string_view prefix) {
  PageOrder stored = read_page_order_from_disk(root).order;
  auto normalized = shallow_against_dir(stored, pages_dir(root));
  if (!normalized) {
    log_line(fmt::format("{} {}", prefix, normalized.error().message));
    return stored;
  }
  // The difference is only logged. The file stays as it is, so the same line appears on each read
  // until some write brings it in line.
  if (*normalized != stored) log_line(fmt::format("{} in-memory order differs from stored (not persisting)", prefix));
  return std::move(normalized).value();
}

// The trash counterpart of the function above: a flat list checked against the trash directory,
// with the same fallback to the stored ids.
IdList shallow_normalize_trash_order_in_memory(const fs::path& root, std::string_view prefix) {
  IdList stored = read_trash_order_from_disk(root).ids;
  auto normalized = shallow_normalize_order_from_stored(stored, trash_dir(root));
  if (!normalized) {
    log_line(fmt::format("{} {}", prefix, normalized.error().message));
    return stored;
  }
  if (*normalized != stored)
    log_line(fmt::format("{} in-memory trash order differs from stored (not persisting)", prefix));
  return std::move(normalized).value();
}

namespace {

PageOrderRead shallow_page_order_against(const fs::path& root, WriteNotices& notices, std::string_view prefix,
                                         PageOrderRead stored, const Result<IdList>& inventory) {
  PageOrder result;
  if (inventory) {
    result = normalize_active_page_order_against_inventory(stored.order, *inventory);
  } else {
    log_line(fmt::format("{} {}", prefix, inventory.error().message));
    result = stored.order;
  }
  // Also the way out after a failed listing, where the result is the stored order itself; a
  // directory that cannot be read thus causes no write.
  if (result == stored.order) return {std::move(result), stored.status};
  // The caller still gets the normalised order, but the file is left alone, since a write would
  // replace content that could not be read.
  if (stored.status == OrderParseStatus::Unparseable) {
    log_line(fmt::format("{} order file could not be parsed (possibly .icloud placeholder). Skipping write-back.", prefix));
    return {std::move(result), stored.status};
  }
  // A failed write is only logged, so the returned order can be ahead of the file. The returned
  // status describes the file as it was read, before this write.
  if (auto written = write_page_order_to_disk(root, result, notices); !written)
    log_line(fmt::format("{} failed to persist normalized page-order.json: {}", prefix, written.error().message));
  return {std::move(result), stored.status};
}

// Follows the same steps as the page order above, on a flat list: fall back, compare, spare an
// unparseable file, then write.
SimpleOrderRead shallow_trash_order_against(const fs::path& root, WriteNotices& notices, std::string_view prefix,
                                            SimpleOrderRead stored, const Result<IdList>& inventory) {
  IdList result;
  if (inventory) {
    result = normalize_simple_order_ids(stored.ids, *inventory);
  } else {
    log_line(fmt::format("{} {}", prefix, inventory.error().message));
    result = stored.ids;
  }
  if (result == stored.ids) return {std::move(result), stored.status};
  if (stored.status == OrderParseStatus::Unparseable) {
    log_line(fmt::format("{} trash order file could not be parsed (possibly .icloud placeholder). Skipping write-back.",
                         prefix));
    return {std::move(result), stored.status};
  }
  if (auto written = write_trash_order_to_disk(root, result, notices); !written)
    log_line(fmt::format("{} failed to persist normalized trash-order.json: {}", prefix, written.error().message));
  return {std::move(result), stored.status};
}

}  // namespace

SplitInventory list_split_inventory(const fs::path& root) {
  // Braced initialisers run left to right, so the pages are listed before the trash; a page
  // trashed in between shows up in both. Each listing keeps its own error.
  return {list_note_ids_from_directory_listing(pages_dir(root)), list_note_ids_from_directory_listing(trash_dir(root))};
}

PageOrderRead shallow_normalize_stored_page_order_best_effort(const fs::path& root, WriteNotices& notices,
                                                              std::string_view prefix) {
  PageOrderRead stored = read_page_order_from_disk(root);
  Result<IdList> inventory = list_note_ids_from_directory_listing(pages_dir(root));
  return shallow_page_order_against(root, notices, prefix, std::move(stored), inventory);
}

PageOrderRead shallow_normalize_stored_page_order_best_effort(const fs::path& root, WriteNotices& notices,
                                                              std::string_view prefix, const Result<IdList>& inventory) {
  // The inventory must come from this root's pages directory and still be current: a page created
  // after it was taken would be dropped from the stored order.
  return shallow_page_order_against(root, notices, prefix, read_page_order_from_disk(root), inventory);
}

SimpleOrderRead shallow_normalize_stored_trash_order_best_effort(const fs::path& root,
                                                                 WriteNotices& notices,
                                                                 std::string_view prefix) {
  SimpleOrderRead stored = read_trash_order_from_disk(root);
  Result<IdList> inventory = list_note_ids_from_directory_listing(trash_dir(root));
  return shallow_trash_order_against(root, notices, prefix, std::move(stored), inventory);
}

SimpleOrderRead shallow_normalize_stored_trash_order_best_effort(const fs::path& root, WriteNotices& notices,
                                                                 std::string_view prefix, const Result<IdList>& inventory) {
  // Here the inventory must be that of the trash directory; ids it does not hold are removed from
  // the file.
  return shallow_trash_order_against(root, notices, prefix, read_trash_order_from_disk(root), inventory);
}

PageOrder normalize_stored_page_order_best_effort(const fs::path& root, WriteNotices& notices,
                                                  std::string_view prefix) {
  PageOrderRead stored = read_page_order_from_disk(root);
  // Uses the fuller rule, so it reads the page summaries and can move ids between folders. If they
  // cannot be listed, the order comes back unchanged and nothing is written.
  PageOrder result = normalize_page_order_for_vault_best_effort(root, stored.order, prefix);
  if (result == stored.order) return result;
  if (stored.status == OrderParseStatus::Unparseable) {
    log_line(fmt::format("{} order file could not be parsed (possibly .icloud placeholder). Skipping write-back.", prefix));
    return result;
  }
  if (auto written = write_page_order_to_disk(root, result, notices); !written)
    log_line(fmt::format("{} failed to persist normalized page-order.json: {}", prefix, written.error().message));
  return result;
}

}  // namespace velmor
