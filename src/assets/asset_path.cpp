/*
 * Turns an image id and extension into the path of the file to show, checking the arguments, then
 * the blob, then the metadata record.
 */
#include "assets/asset_path.h"

#include <string>

#include "assets/asset_dirs.h"
#include "assets/asset_meta.h"
#include "vault/file_io.h"

namespace velmor {

Result<fs::path> resolve_asset_path(const fs::path& root, std::string_view asset_id, std::string_view ext, bool prefer_preview) {
  const std::string stored_ext = normalize_image_ext(ext);
  const AppError not_found = app_error("NotFound", "Asset not found");
  if (!is_asset_id_text(asset_id) || !mime_for_ext(stored_ext)) return not_found;
  const std::string id(asset_id);
  fs::path blob = assets_blobs_dir(root) / (id + "." + stored_ext);
  if (!path_entry_exists(blob)) return not_found;
  if (!prefer_preview) return blob;

  std::string text;
  // The blob is known to exist by now, so an unreadable or invalid record falls back to the full
  // image.
  if (read_file_bytes(assets_meta_dir(root) / (id + ".json"), text) != 0) return blob;
  auto meta = parse_asset_meta(text, "Parse asset meta");
  if (!meta) return blob;
  if (meta->preview_ext) {
    // The recorded extension becomes part of a file name, so only the two kinds the preview writer
    // makes are accepted.
    if (*meta->preview_ext != "jpg" && *meta->preview_ext != "png") return blob;
    fs::path preview = assets_derived_editor_dir(root) / (id + "." + *meta->preview_ext);
    return path_entry_exists(preview) ? preview : blob;
  }
  if (needs_editor_preview(*meta)) return app_error("PreviewPending", "Preview is being generated");
  return blob;
}

}  // namespace velmor
