#pragma once
// Where trashed pages and folder tombstones live (.app/trash, .app/trash_folders; the
// directories themselves come from vault/vault_paths.h), and which tombstones belong to a folder.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// R/.app/trash/<id>.json, or "InvalidId" "Invalid page id". The id text is kept as given.
Result<fs::path> trash_page_path(const fs::path& root, std::string_view id);
// R/.app/trash_folders/<id>.json, or "InvalidId" "Invalid folder id".
Result<fs::path> trash_folder_path(const fs::path& root, std::string_view id);

// Every tombstone of the folder: the file named "<id>.json" (not read), and every other ".json"
// file whose folder record carries the id. Sorted by file name.
Result<std::vector<fs::path>> list_trashed_folder_tombstone_paths(const fs::path& root, std::string_view folder_id);

// The canonical name when listed, else the newest by modification time (later names win ties,
// unreadable times lose); none for an empty list.
std::optional<fs::path> preferred_trashed_folder_tombstone_path(const std::vector<fs::path>& paths,
                                                                std::string_view folder_id);

}  // namespace velmor
