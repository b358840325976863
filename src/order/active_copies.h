#pragma once
// Removing the active copy of a page whose trashed copy wins. The active file may hold edits the
// trashed one lacks (a sync brought it back, a save raced the trash), so its bytes are first
// kept as a version of the page. Turning sync off removes a losing trashed copy the same way.
#include <filesystem>
#include <string_view>

namespace velmor {

namespace fs = std::filesystem;

// Keeps the file's bytes as a version of `page_id` (best effort), then removes the file through
// the vault file steps. Answers 0 or the errno of the removal (ENOENT when it was already gone).
int remove_active_copy_keeping_version(const fs::path& path, std::string_view page_id, const fs::path& app_data_dir);

}  // namespace velmor
