#pragma once
// The asset garbage collection: blobs that nothing names any more (no page, trashed page or page
// version) move with their metadata into the quarantine, where the start-up upkeep deletes them
// after 30 days; previews of unnamed assets are deleted. A run that cannot be sure what is
// named (a file it cannot read, a sync client's stand-in for a page, sync on or the vault in its
// local fall-back) moves nothing; a run during a sync switch is refused. What is named at any moment
// of a run stays in the store: the run checks again, under the locks that writers, restores and
// imports hold, before each move. Blobs stored within the last day or the grace period, and names
// holding ".tmp-" (imports in progress), always stay.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::uint32_t kDefaultGcGraceDays = 7;

struct GcOptions {
  bool dry_run = false;
  std::uint32_t grace_days = kDefaultGcGraceDays;
  std::int64_t now_unix_seconds = 0;  // 0: the clock's
};

struct GcReport {
  std::vector<std::string> orphaned;  // the ids of unnamed blobs old enough, in listing order
  std::vector<std::string> removed;   // those moved into the quarantine
  bool dry_run = false;
  // Why nothing was moved although the run was real: the file that could not be read, sync,
  // or a switch of the vault under way.
  std::optional<std::string> stopped_by;
};

// The keys (`asset_id_key`) of every image named by the pages, the trash and the versions, or
// the reason the set is not known to be whole.
struct ReferencedAssets {
  std::vector<std::string> keys;  // unordered, unique
  std::optional<std::string> incomplete;
};
Result<ReferencedAssets> collect_vault_asset_references(const fs::path& root, const fs::path& app_data_dir);

// In the current vault, read once the run may start. Nothing moves while sync is on or in
// fall-back, or while a switch runs.
Result<GcReport> gc_assets(AppState& state, const GcOptions& options);

// Sets the file's modification time to now, keeping its access time; problems go to standard
// error with the prefix.
void refresh_file_mtime_best_effort(const fs::path& path, std::string_view log_prefix);

OrderedJson gc_report_to_json(const GcReport& report);

}  // namespace velmor
