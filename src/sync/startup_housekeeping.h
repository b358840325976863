#pragma once
// Start-up housekeeping: temporary files that interrupted atomic writes left behind (names
// holding ".tmp-", 300 seconds old or more) and the 30-day purge of the image quarantine.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "shell/app_handle.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::int64_t kStaleTempFileSeconds = 300;

// Whether a file is a stale temporary file: a valid UTF-8 name holding ".tmp-" and a known
// modification time not later than the cutoff.
bool is_stale_temp_file(const fs::path& path, std::int64_t cutoff_millis);

// Sweeps the page, folder, trash and asset directories of the vault, the direct files of .app
// and the versions directory of the data directory, each only when its canonical path lies
// inside the vault (versions: the data directory); then purges the image quarantine. Never
// fails; problems are logged.
void run_startup_housekeeping_best_effort(AppHandle& app, const fs::path& root);

}  // namespace velmor
