#pragma once
// The cached cloud status: its refresh and priming, the 30-second refresher, the container
// warm-up at launch and the one-shot refresh after a switch. Commands answer from the cache.
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

OrderedJson icloud_sync_status_to_json(const CachedIcloudSyncStatus& status);

// Recomputes the status from the sync state, the container and the current root, stores it and,
// with `emit`, sends `icloud-status-changed` when it changed.
Result<OrderedJson> refresh_cached_icloud_sync_status(AppHandle& app, AppState& state, bool emit);
// Stores the status a switch just produced (no local fallback); sends the event on a change.
void prime_cached_icloud_sync_status(AppHandle& app, AppState& state, bool enabled,
                                     const std::optional<std::string>& path, bool available);
void refresh_cached_icloud_sync_status_async(AppHandle& app, AppState& state, std::string label);

// Setup: one refresh without an event, then (once per process) the 30-second refresher.
void initialize_icloud_status_cache(AppHandle& app, AppState& state);
void warm_icloud_container_best_effort(AppHandle& app, AppState& state);

// `get_icloud_sync_status`.
Result<OrderedJson> get_icloud_sync_status(AppState& state);

inline constexpr std::chrono::seconds kStatusRefreshInterval{30};

}  // namespace velmor
