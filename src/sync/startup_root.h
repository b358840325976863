#pragma once
// The offline merge of the start-up choice: notes written into the local vault while the cloud
// vault was missing, copied into it. (The choice itself is `resolve_startup_vault_root`.)
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "shell/app_state.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr const char* kFallbackWarning = "iCloud temporarily unavailable \xE2\x80\x94 notes saved locally.";
inline constexpr const char* kMergeFailedWarning =
    "Some notes from offline editing could not be merged. They are still available in your local vault.";
inline constexpr int kStartupRetries = 5;
inline constexpr std::chrono::seconds kStartupRetryDelay{2};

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
