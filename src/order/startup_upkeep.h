#pragma once
// The upkeep of a vault chosen at start-up, every step best effort.
#include <filesystem>

#include "shell/app_handle.h"
#include "shell/app_state.h"

namespace velmor {

namespace fs = std::filesystem;

// The local vault's sequence: split-state reconciliation, the split order files, the shallow
// normalisation of both orders, then the housekeeping.
void run_local_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root);

}  // namespace velmor
