#pragma once
// The one application state, created at setup and reached by every command. Lock order: the
// trash lock first, then briefly the page-write, vault-root or recent-write lock (the last
// reached through the write notices' subscriber list, held shared while a notice is delivered).
// The `Guarded` locks remember a holder that ended by an exception, and later takers answer their
// "state unavailable" errors.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/chosen_paths.h"
#include "shell/guarded.h"
#include "shell/result.h"
#include "shell/write_notices.h"

namespace velmor {

namespace fs = std::filesystem;

struct CachedIcloudSyncStatus {
  std::optional<std::string> icloud_path;
  bool enabled = false;
  bool available = false;
  bool using_local_fallback = false;
  std::uint64_t updated_at_ms = 0;
};

// The program's own recent writes, kept by sync from the write notices: the latest time per path, and every record in time order so
// that expired entries are dropped from the front instead of by a scan of the whole map.
struct RecentVaultWrites {
  using Clock = std::chrono::steady_clock;
  std::map<fs::path, Clock::time_point> latest;
  std::deque<std::pair<Clock::time_point, fs::path>> by_time;

  bool contains(const fs::path& path) const { return latest.contains(path); }
  std::size_t count(const fs::path& path) const { return latest.count(path); }
  bool empty() const { return latest.empty(); }
  std::size_t size() const { return latest.size(); }
};

struct AppState {
  explicit AppState(fs::path data_dir) : app_data_dir(std::move(data_dir)) {}

  Guarded<std::optional<fs::path>> vault_root;
  Guarded<Unit> trash_lock;
  Guarded<CachedIcloudSyncStatus> icloud_status;
  Guarded<RecentVaultWrites> recent_vault_writes;
  // Every page, order and trash write and removal of the vault announces itself here.
  WriteNotices write_notices;
  const fs::path app_data_dir;
  std::shared_ptr<std::atomic<bool>> sync_in_progress = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<std::uint64_t>> vault_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::atomic<bool> reveal_pending{false};
  std::atomic<bool> shortcut_key_down{false};
  std::atomic<bool> app_exiting{false};
  // Held by every routine that rewrites a page file, from its content-tag check to its rename.
  std::mutex page_write_lock;
  // The paths the user chose in this run; the only ones path-taking commands act on.
  ChosenPaths chosen_paths;
};

// A copy of the current vault root; never touches the disk.
Result<fs::path> get_vault_root(AppState& state);

}  // namespace velmor
