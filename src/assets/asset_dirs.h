#pragma once
// The image store's directories under R/.app/assets.
#include <filesystem>

namespace velmor {

namespace fs = std::filesystem;

fs::path assets_blobs_dir(const fs::path& root);            // blobs: the stored images
fs::path assets_meta_dir(const fs::path& root);             // meta: one record per image
fs::path assets_derived_editor_dir(const fs::path& root);   // derived/editor: editor previews
fs::path assets_orphans_dir(const fs::path& root);          // orphans: the quarantine of unused images

}  // namespace velmor
