#pragma once
// The program's own recent vault writes, so the change watcher can tell them from outside changes.
#include <chrono>
#include <filesystem>

#include "shell/app_state.h"

namespace velmor {

void record_recent_vault_write(Guarded<RecentVaultWrites>& writes, const fs::path& path,
                               std::chrono::steady_clock::time_point now);
void clear_recent_vault_write(Guarded<RecentVaultWrites>& writes, const fs::path& path);

}  // namespace velmor
