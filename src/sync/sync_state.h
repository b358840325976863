#pragma once
// `sync_state.json` in the data directory: whether sync is on, which cloud vault it uses and
// when a switch last recorded it.
#include <cstdint>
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
  // Unix milliseconds of the switch that wrote the record (`switchedAtUnixMs`); with sync on,
  // the moment it was turned on. Files written before it was kept lack it.
  std::optional<std::int64_t> switched_at_ms;
  bool operator==(const SyncStateFile&) const = default;
};

Result<fs::path> sync_state_path(AppHandle& app);
// A missing file (or one whose metadata cannot be read) is sync off with no path.
Result<SyncStateFile> read_sync_state(AppHandle& app);

// How the start-up found the file.
enum class SyncStateReading {
  Read,        // read (or missing: sync off)
  SetAside,    // there but no sync state, or not a regular file: renamed aside, sync off
  Unreadable,  // the system failed to read it (EIO, EMFILE, EACCES…): left in place, state unknown
};
struct StartupSyncState {
  SyncStateFile state;
  SyncStateReading reading = SyncStateReading::Read;
};
// The start-up's reading. A file that is there but can never be used would leave every start
// without a vault: it is renamed beside itself to "sync_state.json.damaged-<ms>" and reads as
// sync off. A read the system failed may well pass at the next start, and setting the file aside
// would turn sync off for good: it stays, and the state of this start is unknown.
Result<StartupSyncState> read_sync_state_at_startup(AppHandle& app);

// Through a temporary file and a rename, so a crash leaves the old file or the new one.
Status write_sync_state(AppHandle& app, const SyncStateFile& state);

// The moment sync was last switched: the recorded one, else (a file from before it was kept)
// the file's modification time, which only the switches' writes set. None without a file.
std::optional<std::int64_t> sync_switched_at_ms(AppHandle& app, const SyncStateFile& state);

// The file's text: two-space indented, `icloudEnabled` first, no final newline.
std::string sync_state_text(const SyncStateFile& state);
// Throws JsonReadError. A `switchedAtUnixMs` that is no integer reads as none: the moment only
// guides the copy back, and the rest of the record is still good.
SyncStateFile parse_sync_state(std::string_view bytes);

}  // namespace velmor
