#pragma once
// The missing-image cleanup: the image figures of the active pages that cannot be shown are
// removed, and each page changed is saved like any other save (`write_page_to_disk` over the
// bytes it read, so with a version of what it held). While sync is on, figures whose image may
// still arrive from another machine are kept until the user agrees to remove them too.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "json/json.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct ImageCleanupReport {
  std::uint32_t pages_updated = 0;
  std::uint32_t images_removed = 0;
  std::vector<std::string> page_ids;  // sorted
  // Figures kept because their image may still be arriving through sync (valid reference,
  // blob absent, sync on or in local fall-back); removed only when the caller says so.
  std::uint32_t images_pending = 0;
};

struct MissingImageRules {
  // Remove figures whose only fault is an absent blob.
  bool remove_absent_blobs = true;
  std::uint32_t* kept_absent = nullptr;  // counts the figures kept for that reason
};

// Follows "content" members only; removes the figures that cannot be shown and answers how many.
std::uint32_t remove_missing_image_nodes(Json& value, const fs::path& root, const MissingImageRules& rules = {});

// `remove_pending`: also remove figures whose image may still be arriving through sync.
Result<ImageCleanupReport> cleanup_missing_images(AppState& state, const fs::path& root, bool remove_pending);

OrderedJson image_cleanup_report_to_json(const ImageCleanupReport& report);

// Whether images of pages from another machine may not have arrived yet.
bool sync_may_bring_images(AppState& state);

}  // namespace velmor
