#pragma once
// The program's own recent vault writes, so the change watcher can tell them from outside changes.
// Kept from the write notices every writer announces (`shell/write_notices.h`): a time-ordered
// queue beside the latest time per path.
#include <chrono>
#include <filesystem>

#include "shell/app_state.h"

namespace velmor {

inline constexpr std::chrono::seconds kRecentWriteLifetime{30};
inline constexpr std::chrono::seconds kRecentWriteEchoWindow{15};

// Subscribes the state's recent-write map to its write notices; once per state, at setup.
void keep_recent_writes_from_notices(AppState& state);

void record_recent_vault_write(Guarded<RecentVaultWrites>& writes, const fs::path& path,
                               std::chrono::steady_clock::time_point now);
void clear_recent_vault_write(Guarded<RecentVaultWrites>& writes, const fs::path& path);

// True when the program itself wrote the path less than 15 seconds before `now`. Order files
// never count: their changes are always reported and merged.
bool is_recent_local_write(Guarded<RecentVaultWrites>& writes, const fs::path& path,
                           std::chrono::steady_clock::time_point now);

}  // namespace velmor
