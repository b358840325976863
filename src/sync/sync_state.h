#pragma once
// `sync_state.json` in the data directory: whether sync is on and which cloud vault it uses.
#include <filesystem>
#include <optional>
#include <string>

#include "shell/app_handle.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct SyncStateFile {
  bool icloud_enabled = false;
  std::optional<std::string> icloud_path;
  bool operator==(const SyncStateFile&) const = default;
};

Result<fs::path> sync_state_path(AppHandle& app);
// A missing file (or one whose metadata cannot be read) is sync off with no path.
Result<SyncStateFile> read_sync_state(AppHandle& app);
// The start-up's reading. A file that is there but cannot be used (not a sync state, not a
// regular file, unreadable) would leave every start without a vault: it is renamed beside
// itself to "sync_state.json.damaged-<ms>" and reads as sync off, with `set_aside` true.
Result<SyncStateFile> read_sync_state_keeping_damage_aside(AppHandle& app, bool& set_aside);
// Through a temporary file and a rename, so a crash leaves the old file or the new one.
Status write_sync_state(AppHandle& app, const SyncStateFile& state);

// The file's text: two-space indented, `icloudEnabled` first, no final newline.
std::string sync_state_text(const SyncStateFile& state);
// Throws JsonReadError.
SyncStateFile parse_sync_state(std::string_view bytes);

}  // namespace velmor
