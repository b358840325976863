#pragma once
// Images quarantined by the asset garbage collection are deleted for good 30 days after their
// last modification; nothing restores from the quarantine.
#include <cstdint>
#include <filesystem>

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::int64_t kOrphanMaxAgeSeconds = 2'592'000;

// Walks .app/assets/orphans (never following links, and only when its canonical path lies inside
// the vault) and deletes every regular file modified `kOrphanMaxAgeSeconds` or more before `now`.
// Never fails; problems are logged with "[assets_orphans]".
void purge_asset_orphans_best_effort(const fs::path& root, std::int64_t now_unix_millis);

}  // namespace velmor
