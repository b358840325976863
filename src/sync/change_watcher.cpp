/*
 * Watches a vault folder on its own thread and turns file changes into interface events and
 * batches of conflict candidates. start_icloud_watcher puts a thread in the single global slot;
 * that thread feeds changes to WatcherCore, which emits updates at once but holds conflict paths
 * until a quiet delay has passed. Stopping sets a shared flag, interrupts the source and joins the
 * thread. The path rules look only at a file's name and its parent's name.
 */
#include "sync/change_watcher.h"

#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "json/ascii.h"
#include "json/utf8.h"
#include "shell/fs_util.h"
#include "sync/conflicts.h"
#include "sync/recent_writes.h"
#include "sync/vault_files.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

struct LastTwo {
  std::string name;
  std::string parent;
};

std::optional<LastTwo> last_two(const fs::path& path) {
  std::string name = path.filename().string();
  std::string parent = path.parent_path().filename().string();
  // Invalid UTF-8 in either name gives no value, so such a file is neither tracked nor emitted.
  if (!is_valid_utf8(name) || !is_valid_utf8(parent)) return std::nullopt;
  return LastTwo{std::move(name), std::move(parent)};
}

bool long_json_name(const std::string& name) { return name.size() > 4 && name.ends_with(".json"); }

// The thread shares the flags and the source with this record, so a stop can signal them while the
// loop still uses them.
struct RunningWatcher {
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<std::atomic<bool>> failed;
  std::shared_ptr<ChangeSource> source;
  std::thread thread;
  fs::path root;
};

// Both leaked on purpose: a running watcher's thread is never joined at exit (a joinable
// thread destroyed there ends the process), and it may still take the lock.
std::mutex& g_slot_mutex = *new std::mutex();
std::optional<RunningWatcher>& g_slot = *new std::optional<RunningWatcher>();

void watcher_loop(AppHandle* app, AppState* state, const fs::path& root, ChangeSource& source,
                  const std::atomic<bool>& stop) {
  auto clock = sync_services().clock;
  WatcherCore core(*app, *state, root);
  while (!stop.load()) {
    ChangeWait result = source.next(kWatcherWakeInterval);
    if (auto* event = std::get_if<ChangeEvent>(&result)) {
      if (event->kind == ChangeKind::Other) continue;
      core.on_event(*event, clock->now());
    } else if (auto* error = std::get_if<ChangeError>(&result)) {
      // An error from the source is logged and watching goes on; only a closed source or the stop
      // flag ends the loop.
      log_line("[icloud] watcher error: " + error->text);
    } else if (std::holds_alternative<ChangeClosed>(result)) {
      break;
    }
    // A wait that brings no event also gets here, so a pending batch can come due without another
    // change.
    core.flush_if_due(clock->now());
  }
}

void watcher_thread(AppHandle* app, AppState* state, fs::path root, std::shared_ptr<ChangeSource> source,
                    std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<std::atomic<bool>> failed) {
  // An exception escaping a std::thread function would end the whole process. It is recorded in
  // `failed` instead, for the next stop to report.
  try {
    watcher_loop(app, state, root, *source, *stop);
  } catch (const std::exception& e) {
    log_line(std::string("[icloud] watcher error: ") + e.what());
    failed->store(true);
  }
}

}  // namespace

bool is_order_file_conflict_candidate_name(std::string_view name) {
  std::string lower = ascii_lower(name);
  if (lower.size() < 10 || !lower.ends_with(".json")) return false;
  // Matching by prefix catches copies as well as the file itself: "Page-Order 2.json" is lowered
  // and accepted.
  return lower.starts_with("page-order") || (lower.size() >= 11 && lower.starts_with("trash-order"));
}

// Wider than should_emit_sync_update: "page-order 2.json" in .app is tracked here but never
// emitted, because only the exact order names are.
bool should_track_conflict_path(const fs::path& path) {
  auto parts = last_two(path);
  if (!parts || parts->name.find(".tmp") != std::string::npos) return false;
  if (parts->parent == ".app") return is_order_file_conflict_candidate_name(parts->name);
  if (parts->parent == "velmor_pages") return long_json_name(parts->name);
  return false;
}

bool should_emit_sync_update(const fs::path& path) {
  auto parts = last_two(path);
  if (!parts || parts->name.find(".tmp") != std::string::npos) return false;
  if (parts->parent == ".app") return parts->name == "page-order.json" || parts->name == "trash-order.json";
  if (parts->parent == "trash" || parts->parent == "velmor_pages" || parts->parent == "trash_folders")
    return long_json_name(parts->name) && is_standard_note_filename(parts->name);
  return false;
}

// Rebuilds a known path on `root` from its last two names, so /other/.app/trash/a.json becomes
// root/.app/trash/a.json. Paths of no known kind come back unchanged.
fs::path normalize_sync_update_path(const fs::path& root, const fs::path& path) {
  auto parts = last_two(path);
  if (!parts) return path;
  if (parts->parent == ".app" && (parts->name == "trash-order.json" || parts->name == "page-order.json"))
    return root / ".app" / parts->name;
  if (parts->parent == "trash") return root / ".app" / "trash" / parts->name;
  if (parts->parent == "velmor_pages") return root / "velmor_pages" / parts->name;
  if (parts->parent == "trash_folders") return root / ".app" / "trash_folders" / parts->name;
  return path;
}

void WatcherCore::on_event(const ChangeEvent& event, TimePoint now) {
  const char* type = event.kind == ChangeKind::Create   ? "created"
                     : event.kind == ChangeKind::Modify ? "modified"
                     : event.kind == ChangeKind::Remove ? "deleted"
                                                        : nullptr;
  if (!type) return;
  for (const auto& path : event.paths) {
    if (should_track_conflict_path(path)) {
      pending_.insert(path);
      // Each tracked path moves the deadline back, so a burst of changes is handled as one batch
      // after the last of them.
      deadline_ = now + kConflictBatchDelay;
    }
    if (!should_emit_sync_update(path)) continue;
    fs::path p = normalize_sync_update_path(root_, path);
    auto it = last_emission_.find(p);
    // The key is the normalized path, so two spellings of one file share a window. A dropped
    // repeat does not extend the window, so a file that keeps changing still gets past this test
    // from time to time.
    if (it != last_emission_.end() && now - it->second < kSamePathWindow) continue;
    last_emission_[p] = now;
    if (is_recent_local_write(state_.recent_vault_writes, p, now)) continue;
    OrderedJson payload{{"eventType", type}, {"path", lossy_path_text(p)}};
    // A deleted file may have no time to read; the field is then left out.
    if (auto mtime = path_mtime_millis(p)) payload["mtime"] = *mtime;
    app_.emit_all("icloud-sync-update", payload);
  }
}

void WatcherCore::flush_if_due(TimePoint now) {
  if (!deadline_ || now < *deadline_) return;
  process_conflict_batch(app_, state_, root_, pending_);
  pending_.clear();
  deadline_.reset();
}

// The thread keeps plain pointers to `app` and `state`, so both must outlive it: stop the watcher
// before destroying either.
Status start_icloud_watcher(AppHandle& app, AppState& state, const fs::path& root) {
  stop_icloud_watcher();
  struct stat st;
  // A root that cannot be examined counts as success with nothing started, and the earlier watcher
  // has already been stopped.
  if (::stat(root.c_str(), &st) != 0) return ok_status();
  auto made = sync_services().changes->watch(root);
  if (auto* failure = std::get_if<ChangeSourceFailure>(&made))
    return app_error("ICloudUnavailable",
                     (failure->creating ? "Failed to create watcher: " : "Failed to watch iCloud vault: ") + failure->text);
  std::shared_ptr<ChangeSource> source = std::move(std::get<std::unique_ptr<ChangeSource>>(made));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto failed = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread(watcher_thread, &app, &state, root, source, stop, failed);
  } catch (const std::system_error& e) {
    return app_error("ICloudUnavailable", std::string("Failed to create watcher: ") + e.what());
  }
  std::optional<RunningWatcher> displaced;
  {
    std::lock_guard<std::mutex> l(g_slot_mutex);
    // The old record must be moved out first: assigning over a thread that is still joinable would
    // end the process.
    displaced = std::move(g_slot);
    g_slot = RunningWatcher{stop, failed, source, std::move(thread), root};
  }
  // A start that overlapped ours left its thread here: end it rather than leave it unreachable.
  if (displaced) {
    displaced->stop->store(true);
    displaced->source->interrupt();
    if (displaced->thread.joinable()) displaced->thread.join();
  }
  return ok_status();
}

Status try_stop_icloud_watcher() {
  std::lock_guard<std::mutex> l(g_slot_mutex);
  if (!g_slot) return ok_status();
  RunningWatcher running = std::move(*g_slot);
  g_slot.reset();
  // The flag is set before the interrupt so that a loop woken by it sees the stop; the other way
  // round it could start another wait.
  running.stop->store(true);
  running.source->interrupt();
  if (running.thread.joinable()) running.thread.join();
  // Read after the join, when the thread can no longer change it. The slot is already empty, so
  // this error means the loop had failed, not that it still runs, and a repeated stop succeeds.
  if (running.failed->load()) return app_error("ICloudUnavailable", "Failed to stop iCloud watcher thread");
  return ok_status();
}

void stop_icloud_watcher() {
  if (auto stopped = try_stop_icloud_watcher(); !stopped) log_line("[icloud] failed to stop watcher: " + stopped.error().message);
}

// A root here means that a start filled the slot and no stop has emptied it since.
std::optional<fs::path> running_icloud_watcher_root() {
  std::lock_guard<std::mutex> l(g_slot_mutex);
  if (!g_slot) return std::nullopt;
  return g_slot->root;
}

}  // namespace velmor
