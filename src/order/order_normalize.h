#pragma once
// Repairing the order files against what is on disk while keeping the user's positions.
// Shallow: against the file names of the pages directory; folder lists kept as stored, unknown
// pages appended to the top level. Deep: against each page file's own `folderId`. Simple: the
// trash order against the file names of .app/trash.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "order/page_order.h"

namespace velmor {

namespace fs = std::filesystem;

// The ids of the "<uuid>.json" entries of a directory, ascending, without duplicates.
// "IoError" "Failed to read notes directory" / "Failed to read note entry".
Result<IdList> list_note_ids_from_directory_listing(const fs::path& dir);
// The ids of the pages directory and of .app/trash, listed once for the steps of one upkeep that
// would each list them again over directories none of them adds a "<uuid>.json" name to or
// removes one from.
struct SplitInventory {
  Result<IdList> active;
  Result<IdList> trashed;
};
SplitInventory list_split_inventory(const fs::path& root);

// The same as a set; failures are logged with the prefix and skipped.
std::unordered_set<std::string> collect_uuid_json_file_ids_best_effort(const fs::path& dir, std::string_view prefix);

// The pure rules.
IdList normalize_simple_order_ids(const IdList& stored, const IdList& inventory);
PageOrder normalize_active_page_order_against_inventory(const PageOrder& stored, const IdList& inventory);

// The stored page order after the shallow rule against the pages directory.
Result<PageOrder> shallow_normalize_active_page_order(const fs::path& root);
// The given ids after the simple rule against the directory's file names.
Result<IdList> shallow_normalize_order_from_stored(const IdList& stored, const fs::path& dir);

// The deep rule; never fails (a failed page listing is logged and the order comes back as given).
PageOrder normalize_page_order_for_vault_best_effort(const fs::path& root, const PageOrder& given, std::string_view prefix);

// Never write.
PageOrder shallow_normalize_page_order_in_memory(const fs::path& root, std::string_view prefix);
IdList shallow_normalize_trash_order_in_memory(const fs::path& root, std::string_view prefix);

// Write the result back when it changed and the stored file was not unparseable; never fail.
PageOrderRead shallow_normalize_stored_page_order_best_effort(const fs::path& root, WriteNotices& notices,
                                                              std::string_view prefix);
SimpleOrderRead shallow_normalize_stored_trash_order_best_effort(const fs::path& root,
                                                                 WriteNotices& notices,
                                                                 std::string_view prefix);
// The same against ids already listed (`list_split_inventory`).
PageOrderRead shallow_normalize_stored_page_order_best_effort(const fs::path& root, WriteNotices& notices,
                                                              std::string_view prefix, const Result<IdList>& inventory);
SimpleOrderRead shallow_normalize_stored_trash_order_best_effort(const fs::path& root, WriteNotices& notices,
                                                                 std::string_view prefix, const Result<IdList>& inventory);
PageOrder normalize_stored_page_order_best_effort(const fs::path& root, WriteNotices& notices,
                                                  std::string_view prefix);

}  // namespace velmor
