#pragma once
// The offline merge of the start-up choice: notes written into the local vault while the cloud
// vault was missing, copied into it. (The choice itself is `resolve_startup_vault_root`.)
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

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
MergeOutcome merge_order_files_if_newer(const fs::path& local_root, const fs::path& icloud_root,
                                        std::int64_t changed_since);

}  // namespace velmor
