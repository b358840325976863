#pragma once
// The sync folder a person chose in the settings: kept in `sync-folder.json` in the
// configuration directory, so sync can be set up without editing the environment.
// VELMOR_CLOUD_CONTAINER, when set, wins over the chosen folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr const char* kSyncFolderFileName = "sync-folder.json";

enum class SyncFolderSource { None, Environment, Chosen };

struct SyncFolderSetting {
  std::optional<std::string> path;
  SyncFolderSource source = SyncFolderSource::None;
};

// Setup names the configuration directory the chosen folder is read from (none: nothing is
// read) and the data directory, which the stored folder must stay clear of.
void set_sync_folder_config_dir(std::optional<fs::path> dir, std::optional<fs::path> data_dir = std::nullopt);

// The folder stored in `<config_dir>/sync-folder.json`: an absolute path, or none when the file
// is missing, unreadable, holds no absolute "path" text, or names a folder `set_sync_folder`
// refuses (a system folder, one holding or inside the configuration or data directory): a
// file edited by hand, or written by an older version, is held to the same rules.
std::optional<std::string> read_chosen_sync_folder(const fs::path& config_dir,
                                                   const std::optional<fs::path>& data_dir = std::nullopt);

// The environment's folder when VELMOR_CLOUD_CONTAINER is set, else the chosen one.
SyncFolderSetting current_sync_folder_setting();

// `set_sync_folder`: the folder must be one the user chose in a folder dialog, an existing
// directory outside the system's trees and the program's own folders; refused while the
// environment names the folder, while sync is on or switching. Stored canonical.
Result<SyncFolderSetting> choose_sync_folder(AppHandle& app, AppState& state, std::string_view path);

OrderedJson sync_folder_setting_to_json(const SyncFolderSetting& setting);

}  // namespace velmor
