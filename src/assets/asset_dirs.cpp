#include "assets/asset_dirs.h"

#include "vault/vault_paths.h"

namespace velmor {

fs::path assets_blobs_dir(const fs::path& root) { return assets_dir(root) / "blobs"; }
fs::path assets_meta_dir(const fs::path& root) { return assets_dir(root) / "meta"; }
fs::path assets_derived_editor_dir(const fs::path& root) { return assets_dir(root) / "derived" / "editor"; }
fs::path assets_orphans_dir(const fs::path& root) { return assets_dir(root) / "orphans"; }

}  // namespace velmor
