#pragma once
// The small edits every page, trash and restore operation applies to an order, and the repair
// that makes both order files exist and agree with the two page directories.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "order/order_normalize.h"
#include "order/page_order.h"

namespace velmor {

namespace fs = std::filesystem;

void append_unique_id(IdList& ids, std::string_view id);
// Removes the first occurrence from `root` and from each folder list; emptied lists stay.
bool remove_page_from_order(PageOrder& order, std::string_view id);
// Removes the id, then puts it first in the folder's list (created when missing) or in `root`.
void insert_page_id_into_order_front(PageOrder& order, std::string_view id,
                                     const std::optional<std::string>& folder_id);
// Removes the first occurrence from a plain id list.
bool remove_first_id(IdList& ids, std::string_view id);

// Creates missing order files and brings both in line with the pages directory and .app/trash;
// a page present in both counts as trashed. Unusable stored files are rebuilt. Stops at the
// first error.
Status ensure_split_order_files(const fs::path& root, WriteNotices& notices);
// The same against the directories' ids already listed.
Status ensure_split_order_files(const fs::path& root, WriteNotices& notices, const SplitInventory& inventory);

// Moves an id from one order file to the other (destination first). Does nothing, successfully,
// when either file is unparseable.
Status move_id_between_orders(std::string_view id, const fs::path& source, const fs::path& destination,
                              const fs::path& root, WriteNotices& notices);

}  // namespace velmor
