#include "assets/image_import.h"

#include "assets/asset_dirs.h"
#include "assets/editor_preview.h"
#include "assets/image_header.h"
#include "shell/fs_util.h"
#include "shell/time_util.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

// Only the four stored formats count: other content (HEIF bytes under a png name) has no size.
std::optional<ImageHeader> stored_format_header(std::string_view bytes) {
  auto header = read_image_header(bytes);
  if (!header || header->format == ImageFormat::Heif) return std::nullopt;
  return header;
}

void start_preview(AppHandle& app, const fs::path& root, const fs::path& blob, const AssetMeta& meta) {
  spawn_preview_generation(PreviewJob{&app, blob, meta.asset_id, *meta.width, *meta.height, root});
}

}  // namespace

Result<AssetMeta> import_single_image(const fs::path& root, std::string_view bytes, std::string_view ext,
                                      const std::optional<std::string>& source_name, AppHandle& app) {
  const std::string lower = ascii_lower(ext);
  auto mime = mime_for_ext(lower);
  if (!mime) return app_error("InvalidFormat", "Unsupported image format: " + lower);
  const std::string stored_ext = normalize_image_ext(lower);
  const std::string asset_id = etag_for_bytes(bytes);

  const fs::path blobs = assets_blobs_dir(root);
  const fs::path meta_dir = assets_meta_dir(root);
  const fs::path blob_path = blobs / (asset_id + "." + stored_ext);
  const fs::path meta_path = meta_dir / (asset_id + ".json");

  if (path_entry_exists(blob_path) && path_entry_exists(meta_path)) {
    std::string text;
    if (int err = read_file_bytes(meta_path, text)) return io_error("Read asset meta", errno_code(err));
    auto stored = parse_asset_meta(text, "Parse asset meta");
    if (!stored) return std::move(stored).error();
    const fs::path previews = assets_derived_editor_dir(root);
    if (!stored->preview_ext && needs_editor_preview(*stored) && !path_entry_exists(previews / (asset_id + ".jpg")) &&
        !path_entry_exists(previews / (asset_id + ".png")))
      start_preview(app, root, blob_path, *stored);
    return stored;
  }

  if (Status written = atomic_write_bytes(blobs, blob_path, bytes); !written) return std::move(written).error();

  AssetMeta meta;
  meta.asset_id = asset_id;
  meta.ext = stored_ext;
  meta.mime = std::string(*mime);
  meta.bytes = bytes.size();
  if (auto header = stored_format_header(bytes)) {
    meta.width = header->width;
    meta.height = header->height;
  }
  meta.created_at = now_rfc3339();
  meta.source_name = source_name;
  meta.path = lossy_path_text(blob_path);

  auto text = serialize_asset_meta(meta, "Serialize asset meta");
  if (!text) return std::move(text).error();
  if (Status written = atomic_write_bytes(meta_dir, meta_path, *text); !written) return std::move(written).error();
  if (needs_editor_preview(meta)) start_preview(app, root, blob_path, meta);
  return meta;
}

}  // namespace velmor
