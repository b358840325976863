#pragma once
// Bringing a version back through the page save, and keeping the interface's copy of a page.
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_state.h"
#include "shell/result.h"
#include "vault/page_file.h"

namespace velmor {

// The version file name after trimming: one normal path component ending in ".json".
// "InvalidPath" "Version id is required" / "Invalid version id".
Result<std::string> validate_version_id(std::string_view version_id);

Result<WritePageResponse> restore_page_version(AppState& state, std::string_view id, std::string_view version_id,
                                               const std::optional<std::string>& expected_etag);

// Stores the page as a version of itself; only an invalid id or a writer failure is reported.
Status snapshot_page_version(AppState& state, const PageFile& page);

}  // namespace velmor
