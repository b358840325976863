#pragma once
// The start-up choice of the vault root behind `init_default_vault`, and its offline merge: notes
// written into the local vault while the cloud vault was missing, copied into it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"
#include "vault/vault_root.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr const char* kFallbackWarning = "iCloud temporarily unavailable \xE2\x80\x94 notes saved locally.";
inline constexpr const char* kDamagedSyncStateWarning =
    "Sync settings could not be read and were set aside \xE2\x80\x94 sync is off, notes open from the local vault.";
inline constexpr const char* kUnreadableSyncStateWarning =
    "Sync settings could not be read \xE2\x80\x94 notes open from the local vault for this start; the settings are "
    "kept for the next one.";
inline constexpr const char* kMergeFailedWarning =
    "Some notes from offline editing could not be merged. They are still available in your local vault.";
inline constexpr int kStartupRetries = 5;
inline constexpr std::chrono::seconds kStartupRetryDelay{2};

// The start-up choice of the root, on the blocking pool: the local vault, or with sync on the
// cloud vault (waiting for it up to five times two seconds, else the local vault with a
// warning), each laid out and repaired; starts or stops the change watcher. A sync state the
// system failed to read opens the local vault for this start, as a missing cloud vault does.
Result<VaultRootResponse> resolve_startup_vault_root(AppHandle& app, AppState& state, const fs::path& local_root);

// `init_default_vault` after its pool work: stores the chosen root, raises the generation and
// refreshes the cached cloud status with its event.
Result<VaultRootResponse> store_startup_vault_root(AppHandle& app, AppState& state, VaultRootResponse chosen);

// Nothing on success, else the failure message. Only files modified at or after `changed_since`
// (Unix milliseconds) are candidates.
using MergeOutcome = std::optional<std::string>;
MergeOutcome merge_relative_json_dir(const fs::path& local_root, const fs::path& icloud_root, const fs::path& relative,
                                     bool preserve, std::int64_t changed_since);
// Notes, folders, trash and order files changed in the local vault since the fall-back
// (Unix milliseconds), merged into the cloud vault, the cloud's own newer note kept aside
// under a conflict name; then the cloud vault's order files are repaired.
MergeOutcome merge_offline_notes(AppState& state, const fs::path& local_root, const fs::path& icloud_root,
                                 std::int64_t changed_since);
MergeOutcome merge_order_files_if_newer(const fs::path& local_root, const fs::path& icloud_root,
                                        std::int64_t changed_since);

}  // namespace velmor
