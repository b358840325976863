/*
 * Keeps one status record in AppState, so that get_icloud_sync_status can answer without asking
 * the container. A refresh gathers its facts first, stores the record under the cache lock, and
 * after releasing it updates the asset scope and sends the event if something changed. Setup fills
 * the cache once and starts a thread that loops without end; the one-shot refresh and the warm-up
 * run on threads of their own. These threads hold plain pointers, so the AppHandle and the
 * AppState must outlive them.
 */
#include "sync/icloud_status.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fmt/format.h>

#include "config/asset_scope.h"
#include "shell/fs_util.h"
#include "sync/icloud_container.h"
#include "sync/sync_services.h"
#include "sync/sync_state.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

std::atomic<bool> g_refresher_started{false};

[[noreturn]] void thread_start_failed() {
  std::fputs("failed to spawn thread\n", stderr);
  std::abort();
}

// The callers return nothing and could not report a failed start, so it ends the process.
void start_or_die(std::function<void()> body) {
  if (!sync_services().start_thread(std::move(body))) thread_start_failed();
}

// The steady clock keeps the duration right when the system time is changed meanwhile.
long long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

OrderedJson icloud_sync_status_to_json(const CachedIcloudSyncStatus& s) {
  return OrderedJson{{"enabled", s.enabled},
              {"icloudPath", s.icloud_path ? OrderedJson(*s.icloud_path) : OrderedJson(nullptr)},
              {"available", s.available},
              {"usingLocalFallback", s.using_local_fallback}};
}

Result<OrderedJson> refresh_cached_icloud_sync_status(AppHandle& app, AppState& state, bool emit) {
  auto sync_state = read_sync_state(app);
  if (!sync_state) return std::move(sync_state).error();
  IcloudAvailability availability = resolve_availability();
  std::optional<std::string> path = sync_state->icloud_path;
  // A stored path wins over the container's folder. If neither is known the path stays empty and
  // is reported as null, which is not an error.
  if (!path) {
    if (auto docs = resolve_icloud_documents_dir()) path = lossy_path_text(*docs);
  }
  std::optional<fs::path> root;
  {
    // The root is copied inside a short block, so this lock is released before the cache lock is
    // taken.
    auto slot = state.vault_root.lock();
    if (slot.poisoned()) return app_error("InvalidVault", "Folder state unavailable");
    root = *slot;
  }
  bool fallback = false;
  // Fallback means that sync is on, the container cannot be used, and the open vault is the
  // default local one or there is none. With a root anywhere else it stays false.
  if (sync_state->icloud_enabled && !availability.available) {
    if (!root) {
      fallback = true;
    } else {
      auto local = default_vault_root(app);
      if (!local) return std::move(local).error();
      fallback = *root == *local;
    }
  }
  CachedIcloudSyncStatus next;
  next.icloud_path = path;
  next.enabled = sync_state->icloud_enabled;
  next.available = availability.available;
  next.using_local_fallback = fallback;
  bool changed;
  {
    auto cache = state.icloud_status.lock();
    if (cache.poisoned()) return app_error("ICloudUnavailable", "iCloud status cache unavailable");
    // The update time is left out of the comparison: it moves on with each refresh and would make
    // an unchanged status look new.
    changed = cache->enabled != next.enabled || cache->available != next.available ||
              cache->using_local_fallback != next.using_local_fallback || cache->icloud_path != next.icloud_path;
    next.updated_at_ms = sync_now_unix_millis();
    *cache = next;
  }
  if (changed) refresh_asset_scope(state);  // the sync container's vault comes or goes with it
  OrderedJson status = icloud_sync_status_to_json(next);
  // Without emit a change is still stored and the asset scope still refreshed; only the event is
  // dropped.
  if (changed && emit) app.emit_all("icloud-status-changed", status);
  return status;
}

void prime_cached_icloud_sync_status(AppHandle& app, AppState& state, bool enabled,
                                     const std::optional<std::string>& path, bool available) {
  CachedIcloudSyncStatus next;
  next.enabled = enabled;
  next.icloud_path = path;
  next.available = available;
  bool changed;
  {
    auto cache = state.icloud_status.lock();
    // There is no result to return here, so an unusable cache is logged and the status is dropped.
    if (cache.poisoned()) {
      log_line("[icloud] warning: iCloud status cache unavailable while priming status");
      return;
    }
    // A cache that still shows the local fallback counts as changed even when the three given
    // values are the same.
    changed = !(cache->enabled == enabled && cache->available == available && cache->icloud_path == path &&
                !cache->using_local_fallback);
    next.updated_at_ms = sync_now_unix_millis();
    *cache = next;
  }
  if (changed) {
    refresh_asset_scope(state);
    app.emit_all("icloud-status-changed", icloud_sync_status_to_json(next));
  }
}

void refresh_cached_icloud_sync_status_async(AppHandle& app, AppState& state, std::string label) {
  AppHandle* a = &app;
  AppState* s = &state;
  // The label is moved into the body, because the thread may read it after this function has
  // returned.
  start_or_die([a, s, label = std::move(label)] {
    auto start = std::chrono::steady_clock::now();
    auto refreshed = refresh_cached_icloud_sync_status(*a, *s, true);
    if (refreshed)
      log_line(fmt::format("[icloud][timing] status refresh {} completed in {}ms", label, elapsed_ms(start)));
    else
      log_line(fmt::format("[icloud] warning: failed to refresh iCloud status {}: {} ({}ms)", label,
                           refreshed.error().message, elapsed_ms(start)));
  });
}

void initialize_icloud_status_cache(AppHandle& app, AppState& state) {
  // A failure is only logged, so the refresher below still starts and can fill the cache later.
  if (auto refreshed = refresh_cached_icloud_sync_status(app, state, false); !refreshed)
    log_line("[icloud] warning: failed to initialize iCloud status cache: " + refreshed.error().message);
  // exchange sets the flag and gives its old value in one step, so two callers at once cannot both
  // start the loop. A repeated call still does the refresh above.
  if (g_refresher_started.exchange(true)) return;
  AppHandle* a = &app;
  AppState* s = &state;
  start_or_die([a, s] {
    auto clock = sync_services().clock;
    for (;;) {
      // Sleeps first, since the cache was refreshed just before the thread started.
      clock->sleep_for(kStatusRefreshInterval);
      if (auto refreshed = refresh_cached_icloud_sync_status(*a, *s, true); !refreshed)
        log_line("[icloud] warning: failed to refresh iCloud status cache: " + refreshed.error().message);
    }
  });
}

void warm_icloud_container_best_effort(AppHandle& app, AppState& state) {
  AppHandle* a = &app;
  AppState* s = &state;
  // The steps build on each other: availability, path, folder, layout, then the status. The first
  // one that fails is logged and ends the warm-up.
  start_or_die([a, s] {
    auto start = std::chrono::steady_clock::now();
    IcloudAvailability availability = resolve_availability();
    if (!availability.available) {
      log_line("[icloud][warmup] skipped: " + availability.reason.value_or("iCloud is not available"));
      return;
    }
    auto docs = resolve_icloud_documents_dir();
    if (!docs) {
      log_line("[icloud][warmup] failed to resolve iCloud documents path: " + docs.error().message);
      return;
    }
    const std::string text = lossy_path_text(*docs);
    // Needed because resolve_availability also says yes when the folder has not been created yet.
    if (int err = create_dir_all(*docs); err != 0) {
      log_line(fmt::format("[icloud][warmup] failed to create iCloud documents directory ({}): {}", text,
                           os_error_text(err)));
      return;
    }
    if (auto laid_out = ensure_vault_layout(*docs); !laid_out) {
      log_line(fmt::format("[icloud][warmup] failed to ensure iCloud vault layout ({}): {}", text,
                           laid_out.error().message));
      return;
    }
    // Only the opening matters; no entries are read, and a failure is ignored.
    if (DIR* listing = ::opendir(docs->c_str())) ::closedir(listing);
    log_line(fmt::format("[icloud][warmup] iCloud container warmed in {}ms ({})", elapsed_ms(start), text));
    if (auto refreshed = refresh_cached_icloud_sync_status(*a, *s, true); !refreshed)
      log_line("[icloud][warmup] failed to refresh iCloud status cache after warmup: " + refreshed.error().message);
  });
}

// Answers with what the last refresh or priming stored, so a change of the container shows only
// after the next one.
Result<OrderedJson> get_icloud_sync_status(AppState& state) {
  auto cache = state.icloud_status.lock();
  if (cache.poisoned()) return app_error("ICloudUnavailable", "iCloud status cache unavailable");
  return icloud_sync_status_to_json(*cache);
}

}  // namespace velmor
