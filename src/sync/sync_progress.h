#pragma once
// The progress event of the sync switches and the start-up choice, and the operation status
// built from the last one sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"

namespace velmor {

struct IcloudSyncProgress {
  std::string phase;  // "preparing", "copying", "switching", "done" or "error"
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  std::uint64_t note_count = 0;
  std::optional<std::string> error;
};

OrderedJson icloud_sync_progress_to_json(const IcloudSyncProgress& progress);

// Records the phase and the time, then sends `icloud-sync-progress` to every window.
void emit_sync_progress(AppHandle& app, std::string_view phase, std::uint64_t current, std::uint64_t total,
                        std::uint64_t note_count, std::optional<std::string> error = std::nullopt);

// {busy, phase, lastUpdatedUnixMs}; the last two only after the first progress event.
OrderedJson icloud_sync_operation_status(AppState& state);

// Empties the process-wide operation state (tests).
void reset_sync_operation_state_for_test();

}  // namespace velmor
