#pragma once
// The page version store: A/versions/<page id>/<millis>-<uuid>.json, at most the 20 newest and
// none older than 30 days after each snapshot.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::size_t kMaxPageVersions = 20;
inline constexpr std::int64_t kPageVersionMaxAgeMillis = 30LL * 24 * 60 * 60 * 1000;

struct PageVersionSummary {
  std::string version_id;  // the file name, ".json" included
  std::string saved_at;
  std::uint64_t bytes = 0;
};

// A/versions/<id>, or "InvalidId" "Invalid page id".
Result<fs::path> page_versions_dir_for_page(const fs::path& app_data_dir, std::string_view page_id);

// The decimal number before the first "-" of the name (optional "+", digits, no overflow).
std::optional<std::int64_t> version_file_timestamp_millis(std::string_view file_name);

// Stores the bytes as a new version and prunes; never fails, problems go to standard error.
void snapshot_page_version_best_effort(const fs::path& app_data_dir, std::string_view page_id, std::string_view bytes);
// The two halves of the above, for a caller that does other work between them: the version's
// directory once the version is stored (flushed, renamed into place and its directory flushed),
// and the pruning of that directory.
std::optional<fs::path> keep_page_version_best_effort(const fs::path& app_data_dir, std::string_view page_id,
                                                      std::string_view bytes);
void prune_page_versions_best_effort(const fs::path& versions_dir);

// Newest first; an empty list when the page has no versions directory.
Result<std::vector<PageVersionSummary>> list_page_versions_from_disk(const fs::path& app_data_dir,
                                                                     std::string_view page_id);

OrderedJson page_version_summary_to_json(const PageVersionSummary& summary);

}  // namespace velmor
