#pragma once
// The watcher of the synced vault: one thread that reports outside changes of notes, trashed
// notes, folder tombstones and order files (`icloud-sync-update`), drops the program's own
// recent writes, and hands possible conflict copies to the conflict handling in batches.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"
#include "sync/sync_services.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::chrono::milliseconds kWatcherWakeInterval{150};
inline constexpr std::chrono::milliseconds kConflictBatchDelay{500};
inline constexpr std::chrono::milliseconds kSamePathWindow{500};

bool should_track_conflict_path(const fs::path& path);
bool should_emit_sync_update(const fs::path& path);
fs::path normalize_sync_update_path(const fs::path& root, const fs::path& path);
bool is_order_file_conflict_candidate_name(std::string_view name);

// What the watcher thread does with each result of its change source, apart from the thread.
class WatcherCore {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  WatcherCore(AppHandle& app, AppState& state, fs::path root) : app_(app), state_(state), root_(std::move(root)) {}

  void on_event(const ChangeEvent& event, TimePoint now);
  // Runs the pending conflict batch once its deadline has come.
  void flush_if_due(TimePoint now);
  bool batch_pending() const { return deadline_.has_value(); }

 private:
  AppHandle& app_;
  AppState& state_;
  fs::path root_;
  std::map<fs::path, TimePoint> last_emission_;
  std::set<fs::path> pending_;
  std::optional<TimePoint> deadline_;
};

Status start_icloud_watcher(AppHandle& app, AppState& state, const fs::path& root);
Status try_stop_icloud_watcher();
void stop_icloud_watcher();
// The root the registered watcher watches, if one runs.
std::optional<fs::path> running_icloud_watcher_root();

}  // namespace velmor
