#pragma once
// import_pptx: a PowerPoint file becomes a new page, first in the order of its folder or of
// the top level.
#include <filesystem>
#include <optional>
#include <string>

#include "formats/pptx_archive.h"
#include "shell/app_state.h"
#include "shell/result.h"
#include "vault/page_file.h"

namespace velmor {

Result<ReadPageResponse> import_pptx(AppState& state, const std::filesystem::path& root, const std::string& path,
                                     const std::optional<std::string>& folder_id, const PptxLimits& limits = {});

// The page title for a file: its stem, or "Imported" when there is none to take.
std::string pptx_page_title(const std::filesystem::path& path);

}  // namespace velmor
