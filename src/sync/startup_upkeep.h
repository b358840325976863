#pragma once
// The upkeep of a vault chosen at start-up, every step best effort. Its deep normalisation reads
// the page summaries on a few threads (`list_page_summaries`); a start over a vault unchanged
// since the last clean upkeep (`startup_fingerprint`) runs only the housekeeping.
#include <filesystem>

#include "shell/app_handle.h"
#include "shell/app_state.h"

namespace velmor {

namespace fs = std::filesystem;

// Sync off: split-state reconciliation, the split order files, the shallow normalisation of
// both orders, then the housekeeping.
void run_local_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root);
// Sync on but the cloud vault missing: the housekeeping comes before the order files.
void run_local_fallback_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root);
// The cloud vault: as the local sequence, and its stray `versions` folder removed before the
// housekeeping.
void run_icloud_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root);

}  // namespace velmor
