#pragma once
// The mark a start leaves when it fell back to the local vault because the cloud vault was
// missing or the sync state could not be read. Only while it exists does a later start merge
// local notes into the cloud vault, and only those changed since it: notes deleted for good
// elsewhere must not come back.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmor {

namespace fs = std::filesystem;

// <data dir>/sync_fallback.json
fs::path offline_fallback_mark_path(const fs::path& app_data_dir);
// Unix milliseconds of the first fall-back not merged yet; none without a (readable) mark.
std::optional<std::int64_t> read_offline_fallback_mark(const fs::path& app_data_dir);
// Keeps an earlier mark: every change since the first fall-back is an offline edit.
void record_offline_fallback_mark(const fs::path& app_data_dir, std::int64_t unix_ms);
void clear_offline_fallback_mark(const fs::path& app_data_dir);

}  // namespace velmor
