#pragma once
// The stored titles of the active pages of one folder (or of the top level).
#include <filesystem>
#include <optional>
#include <string>

#include "shell/result.h"
#include "vault/untitled_names.h"

namespace velmor {

namespace fs = std::filesystem;

// Reads every ".json" file of the pages directory; files that are not valid pages are logged
// and passed over. `folder_id` none is the top level.
Result<TitleSet> titles_in_folder(const fs::path& root, const std::optional<std::string>& folder_id);

}  // namespace velmor
