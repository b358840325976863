#pragma once
// Where the file to show for an image figure is: the stored image, or its editor preview.
#include <filesystem>
#include <string_view>

#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// "NotFound" "Asset not found" for a malformed id or extension (without touching the disk) or
// a missing blob; "PreviewPending" while a preferred preview is still to come.
Result<fs::path> resolve_asset_path(const fs::path& root, std::string_view asset_id, std::string_view ext, bool prefer_preview);

}  // namespace velmor
