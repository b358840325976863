#pragma once
// The record of one stored image, the extension and MIME rules of the store, and the rule that
// decides which images get a smaller editor preview.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/ascii.h"
#include "json/json.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct AssetMeta {
  std::string asset_id;  // SHA-256 of the blob, 64 lower-case hexadecimal digits
  std::string ext;       // png, jpg, gif or webp
  std::string mime;
  std::uint64_t bytes = 0;
  std::optional<std::uint32_t> width;  // from the image header, before any EXIF orientation
  std::optional<std::uint32_t> height;
  std::string created_at;
  std::optional<std::string> source_name;
  std::string path;  // the blob's absolute path at import time; informational only
  // Set together, by the preview worker only.
  std::optional<std::string> preview_ext;
  std::optional<std::uint32_t> preview_width;
  std::optional<std::uint32_t> preview_height;
};

// Exact, case-sensitive: png, jpg, jpeg, gif, webp.
std::optional<std::string_view> mime_for_ext(std::string_view ext);

// Lower-cased, with exactly "jpeg" turned into "jpg".
std::string normalize_image_ext(std::string_view ext);

// 64 hexadecimal digits, either letter case.
bool is_asset_id_text(std::string_view id);

// Not a GIF, both dimensions known and the longer side over 800 pixels.
inline constexpr std::uint32_t kEditorPreviewBox = 800;
bool needs_editor_preview(std::string_view ext, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height);
bool needs_editor_preview(const AssetMeta& meta);

// Keys in any order, unknown keys ignored, a listed key twice refused. Throws JsonReadError.
AssetMeta read_asset_meta(std::string_view bytes);
// "SerdeError" with the action text when the bytes are not a valid record.
Result<AssetMeta> parse_asset_meta(std::string_view bytes, std::string_view action);

// The metadata file: pretty, declared key order, no final newline; the preview keys only when set.
// Throws JsonWriteError.
std::string asset_meta_file_text(const AssetMeta& meta);
Result<std::string> serialize_asset_meta(const AssetMeta& meta, std::string_view action);
// The interface's form: the same keys, compact.
std::string serialize_asset_meta_response(const AssetMeta& meta);
OrderedJson asset_meta_to_json(const AssetMeta& meta);

// Whether `<assetId>.<ext>` is in the blob directory. False without touching the disk for an id
// that is not 64 hexadecimal digits or an extension without a MIME type; a status that cannot be
// read counts as absent. The arguments are taken as given (trimmed and normalised by the caller).
bool image_blob_exists(const fs::path& root, std::string_view asset_id, std::string_view ext);

// Any entry at the path (a dangling link counts as absent); errors count as absent.
bool path_entry_exists(const fs::path& path);

}  // namespace velmor
