#pragma once
// The vault's directory tree, the paths of page and folder files, and its one layout routine.
#include <filesystem>
#include <string_view>

#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::string_view kPagesDirName = "velmor_pages";
inline constexpr std::string_view kLegacyPagesDirName = "pages";

// R/velmor_pages when it exists (of any kind), else R/pages when that exists, else
// R/velmor_pages. Decided on every call; never fails.
fs::path pages_dir(const fs::path& root);
// pages_dir/<id>.json, or "InvalidId" "Invalid page id" before any disk access.
Result<fs::path> page_path(const fs::path& root, std::string_view id);

fs::path app_dir(const fs::path& root);            // R/.app
fs::path folders_dir(const fs::path& root);        // R/.app/folders
fs::path trash_dir(const fs::path& root);          // R/.app/trash
fs::path trash_folders_dir(const fs::path& root);  // R/.app/trash_folders
fs::path assets_dir(const fs::path& root);         // R/.app/assets
// R/.app/folders/<id>.json, or "InvalidId" "Invalid folder id".
Result<fs::path> folder_path(const fs::path& root, std::string_view id);

// Creates the ten directories of the vault in order; the first failure is its "IoError".
Status ensure_vault_layout(const fs::path& root);

// A/vault, with A asked of the host on every call.
Result<fs::path> default_vault_root(AppHandle& app);
fs::path app_data_dir(const AppState& state);

}  // namespace velmor
