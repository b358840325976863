#pragma once
// Folders: one small file each under .app/folders, names unique by their key.
#include <filesystem>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "shell/write_notices.h"
#include "vault/folder_file.h"
#include "vault/folder_names.h"

namespace velmor {

namespace fs = std::filesystem;

// Every ".json" file of the directory that reads as a folder file, sorted stably by the
// lower-cased name; unreadable records are logged and passed over.
Result<std::vector<FolderSummary>> list_folder_summaries(const fs::path& dir);

// The name keys of the vault's folders.
Result<FolderNameKeys> folder_name_keys(const fs::path& root);

// Each announces its folder file's write to `notices`.
Result<FolderSummary> create_folder(const fs::path& root, std::string_view name, WriteNotices& notices);
Result<FolderSummary> rename_folder(const fs::path& root, std::string_view id, std::string_view name,
                                    WriteNotices& notices);

}  // namespace velmor
