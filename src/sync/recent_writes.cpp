#include "sync/recent_writes.h"

#include <cstdio>

namespace velmor {

void record_recent_vault_write(Guarded<RecentVaultWrites>& writes, const fs::path& path,
                               std::chrono::steady_clock::time_point now) {
  auto map = writes.lock();
  if (map.poisoned()) std::fputs("[sync] recent vault write map poisoned; recovering\n", stderr);
  std::erase_if(*map, [&](const auto& entry) { return now - entry.second >= std::chrono::seconds(30); });
  (*map)[path] = now;
}

void clear_recent_vault_write(Guarded<RecentVaultWrites>& writes, const fs::path& path) {
  auto map = writes.lock();
  if (map.poisoned()) std::fputs("[sync] recent vault write map poisoned while clearing; recovering\n", stderr);
  map->erase(path);
}

}  // namespace velmor
