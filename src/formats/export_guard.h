#pragma once
// Where an export may write, checked before it starts: only where the user chose (a save
// dialog's file, a folder dialog's folder, or for the images of a one-page export the `assets`
// folder beside its chosen file), never through a link out of that folder, and never into the
// program's own folders (the vault and its image store, the data and configuration directories,
// the synced vault), where an export could replace a page or a setting.
#include <filesystem>
#include <vector>

#include "formats/markdown_export.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// The program's own folders, canonical.
std::vector<fs::path> own_folders(AppState& state, AppHandle& app, const fs::path& vault_root);

Status check_export_file(const AppState& state, const std::vector<fs::path>& own, const ExportSingleFileRequest& request);
Status check_bundle_export(const AppState& state, const std::vector<fs::path>& own,
                           const ExportMarkdownBundleRequest& request);
Status check_assets_export(const AppState& state, const std::vector<fs::path>& own,
                           const ExportMarkdownAssetsRequest& request);

}  // namespace velmor
