/*
 * Edits page orders in memory and keeps the two stored order files in step with the page and trash
 * directories. The list edits write nothing; their callers save the result. The repair creates
 * missing files first, then reads both back and rewrites those that disagree with the directories.
 * A move between the files normalises each one, changes it and writes it, destination before
 * source, so a failure between the two writes does not lose the id.
 */
#include "order/order_edits.h"

#include <algorithm>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unordered_set>

#include "shell/file_system.h"
#include "order/order_normalize.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {

// An id already in the list keeps its position; it is not moved to the end.
void append_unique_id(IdList& ids, std::string_view id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
}

bool remove_first_id(IdList& ids, std::string_view id) {
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return false;
  ids.erase(it);
  return true;
}

bool remove_page_from_order(PageOrder& order, std::string_view id) {
  bool removed = remove_first_id(order.root, id);
  // The removal stands left of || so that it runs for each folder even after a hit. The other way
  // round, an id found in `root` would stay in the folder lists.
  for (auto& [folder, ids] : order.folders) removed = remove_first_id(ids, id) || removed;
  return removed;
}

void insert_page_id_into_order_front(PageOrder& order, std::string_view id,
                                     const std::optional<std::string>& folder_id) {
  // Removing first keeps the id in one list and turns a repeated insert into a move: c put into
  // [a, b, c] gives [c, a, b]. `id` must not view a string held by `order`, since the removal
  // would invalidate it before it is copied.
  remove_page_from_order(order, id);
  IdList& list = folder_id ? order.folders[*folder_id] : order.root;
  list.insert(list.begin(), std::string(id));
}

Status ensure_split_order_files(const fs::path& root, WriteNotices& notices) {
  auto active = list_note_ids_from_directory_listing(pages_dir(root));
  if (!active) return std::move(active).error();
  auto trashed = list_note_ids_from_directory_listing(trash_dir(root));
  if (!trashed) return std::move(trashed).error();
  return ensure_split_order_files(root, notices, SplitInventory{std::move(active), std::move(trashed)});
}

Status ensure_split_order_files(const fs::path& root, WriteNotices& notices, const SplitInventory& inventory) {
  // Both listings are checked before the first write, so an unreadable directory leaves both order
  // files untouched.
  if (!inventory.active) return inventory.active.error();
  if (!inventory.trashed) return inventory.trashed.error();
  const IdList* active = &*inventory.active;
  const IdList* trashed = &*inventory.trashed;

  if (!has_metadata(page_order_path(root))) {
    // A new file starts with all active ids at the top level, even those also in the trash; the
    // comparison further down takes these out again.
    if (auto written = write_page_order_to_disk(root, PageOrder{*active, {}}, notices); !written) return written;
  }
  if (!has_metadata(trash_page_order_path(root))) {
    if (auto written = write_trash_order_to_disk(root, *trashed, notices); !written) return written;
  }

  // With active [a, b, c] and trashed [b], `reduced` becomes [a, c], and b stays in the trash
  // order alone.
  std::unordered_set<std::string_view> in_trash(trashed->begin(), trashed->end());
  IdList reduced;
  for (const auto& id : *active)
    if (!in_trash.count(id)) reduced.push_back(id);

  // The parse status is not consulted: a damaged file reads as the empty order and is rebuilt.
  PageOrderRead pages = read_page_order_from_disk(root);
  PageOrder normalized = normalize_active_page_order_against_inventory(pages.order, reduced);
  if (normalized != pages.order) {
    if (auto written = write_page_order_to_disk(root, normalized, notices); !written) return written;
  }
  SimpleOrderRead trash = read_trash_order_from_disk(root);
  IdList normalized_trash = normalize_simple_order_ids(trash.ids, *trashed);
  if (normalized_trash != trash.ids) {
    if (auto written = write_trash_order_to_disk(root, normalized_trash, notices); !written) return written;
  }
  return ok_status();
}

Status move_id_between_orders(std::string_view id, const fs::path& source, const fs::path& destination,
                              const fs::path& root, WriteNotices& notices) {
  const fs::path pages_file = page_order_path(root);
  const fs::path trash_file = trash_page_order_path(root);
  // Paths are compared as written, without resolving them on disk, so they must be built by the
  // same two path functions.
  auto is_order_file = [&](const fs::path& p) { return p == pages_file || p == trash_file; };
  if (!is_order_file(source) || !is_order_file(destination))
    return app_error("InvalidPath", "Unsupported order file path for move_id_between_orders");

  // Both files are read before either is written. Only the Unparseable status stops the move; any
  // other lets it go on.
  OrderParseStatus page_status = read_page_order_from_disk(root).status;
  OrderParseStatus trash_status = read_trash_order_from_disk(root).status;
  OrderParseStatus from = source == pages_file ? page_status : trash_status;
  OrderParseStatus to = destination == pages_file ? page_status : trash_status;
  if (from == OrderParseStatus::Unparseable || to == OrderParseStatus::Unparseable) {
    log_line(fmt::format("[order] move_id_between_orders: order file unparseable (from={}, to={}). Skipping both writes "
                         "to avoid partial state.",
                         order_parse_status_name(from), order_parse_status_name(to)));
    return ok_status();
  }

  if (destination == pages_file) {
    PageOrder order = shallow_normalize_stored_page_order_best_effort(
                          root, notices, "[page-order] move_id_between_orders destination normalize:")
                          .order;
    // Added after the normalisation, which drops ids without a file in the pages directory; added
    // before, the id would be lost if its file had not arrived yet. It goes to the end of the top
    // level, whatever folder it was in.
    append_unique_id(order.root, id);
    if (auto written = write_page_order_to_disk(root, order, notices); !written) return written;
  } else {
    IdList ids = shallow_normalize_stored_trash_order_best_effort(
                     root, notices, "[trash-order] move_id_between_orders destination normalize:")
                     .ids;
    append_unique_id(ids, id);
    if (auto written = write_trash_order_to_disk(root, ids, notices); !written) return written;
  }

  if (source == pages_file) {
    PageOrder order = shallow_normalize_stored_page_order_best_effort(
                          root, notices, "[page-order] move_id_between_orders source normalize:")
                          .order;
    // Removed after the normalisation, which would put the id back if its file still lay in the
    // pages directory.
    remove_page_from_order(order, id);
    return write_page_order_to_disk(root, order, notices);
  }
  IdList ids = shallow_normalize_stored_trash_order_best_effort(
                   root, notices, "[trash-order] move_id_between_orders source normalize:")
                   .ids;
  remove_first_id(ids, id);
  return write_trash_order_to_disk(root, ids, notices);
}

}  // namespace velmor
