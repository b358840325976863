#include "assets/asset_meta.h"

#include <limits>
#include <sys/stat.h>

#include <fmt/format.h>

#include "assets/asset_dirs.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace velmor {

namespace {

const JsonShape kAssetMetaShape{{"assetId", "ext", "mime", "bytes", "width", "height", "createdAt", "sourceName",
                                 "path", "previewExt", "previewWidth", "previewHeight"},
                                {}};

std::uint64_t read_u64(const RecordReader& r, std::string_view key) {
  const Json& v = r.require(key);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0) r.fail(fmt::format("invalid value: integer `{}`, expected u64", n), r.marks() ? r.marks()->key_position(key) : nullptr);
    return static_cast<std::uint64_t>(n);
  }
  r.fail_type(key, v, "u64");
}

std::optional<std::uint32_t> read_optional_u32(const RecordReader& r, std::string_view key) {
  const Json* v = r.find(key);
  if (!v || v->is_null()) return std::nullopt;
  return r.u32(key);
}

void write_optional_u32(JsonWriter& w, const std::optional<std::uint32_t>& v) {
  if (v) w.unsigned_integer(*v);
  else w.null();
}

void write_asset_meta(JsonWriter& w, const AssetMeta& m) {
  w.begin_object();
  w.key("assetId");
  w.string(m.asset_id);
  w.key("ext");
  w.string(m.ext);
  w.key("mime");
  w.string(m.mime);
  w.key("bytes");
  w.unsigned_integer(m.bytes);
  w.key("width");
  write_optional_u32(w, m.width);
  w.key("height");
  write_optional_u32(w, m.height);
  w.key("createdAt");
  w.string(m.created_at);
  w.key("sourceName");
  if (m.source_name) w.string(*m.source_name);
  else w.null();
  w.key("path");
  w.string(m.path);
  if (m.preview_ext) {
    w.key("previewExt");
    w.string(*m.preview_ext);
  }
  if (m.preview_width) {
    w.key("previewWidth");
    w.unsigned_integer(*m.preview_width);
  }
  if (m.preview_height) {
    w.key("previewHeight");
    w.unsigned_integer(*m.preview_height);
  }
  w.end_object();
}

}  // namespace

std::optional<std::string_view> mime_for_ext(std::string_view ext) {
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  return std::nullopt;
}

std::string normalize_image_ext(std::string_view ext) {
  std::string lower = ascii_lower(ext);
  return lower == "jpeg" ? std::string("jpg") : lower;
}

bool is_asset_id_text(std::string_view id) {
  if (id.size() != 64) return false;
  for (char c : id) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool needs_editor_preview(std::string_view ext, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
  if (ext == "gif" || !width || !height) return false;
  return std::max(*width, *height) > kEditorPreviewBox;
}

bool needs_editor_preview(const AssetMeta& meta) { return needs_editor_preview(meta.ext, meta.width, meta.height); }

AssetMeta read_asset_meta(std::string_view bytes) {
  StrictJson doc = parse_json_strict(bytes, &kAssetMetaShape);
  auto marks = doc.records.find("");
  RecordReader r(doc.value, marks == doc.records.end() ? nullptr : &marks->second, "struct AssetMeta");
  AssetMeta m;
  m.asset_id = r.string("assetId");
  m.ext = r.string("ext");
  m.mime = r.string("mime");
  m.bytes = read_u64(r, "bytes");
  m.width = read_optional_u32(r, "width");
  m.height = read_optional_u32(r, "height");
  m.created_at = r.string("createdAt");
  m.source_name = r.optional_string("sourceName");
  m.path = r.string("path");
  m.preview_ext = r.optional_string("previewExt");
  m.preview_width = read_optional_u32(r, "previewWidth");
  m.preview_height = read_optional_u32(r, "previewHeight");
  return m;
}

Result<AssetMeta> parse_asset_meta(std::string_view bytes, std::string_view action) {
  try {
    return read_asset_meta(bytes);
  } catch (const JsonReadError& e) {
    return serde_error(action, e.what());
  }
}

std::string asset_meta_file_text(const AssetMeta& meta) {
  JsonWriter w(true);
  write_asset_meta(w, meta);
  return w.take();
}

Result<std::string> serialize_asset_meta(const AssetMeta& meta, std::string_view action) {
  try {
    return asset_meta_file_text(meta);
  } catch (const JsonWriteError& e) {
    return serde_error(action, e.what());
  }
}

std::string serialize_asset_meta_response(const AssetMeta& meta) {
  JsonWriter w(false);
  write_asset_meta(w, meta);
  return w.take();
}

OrderedJson asset_meta_to_json(const AssetMeta& m) {
  auto u32_or_null = [](const std::optional<std::uint32_t>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); };
  OrderedJson out{{"assetId", m.asset_id},
           {"ext", m.ext},
           {"mime", m.mime},
           {"bytes", m.bytes},
           {"width", u32_or_null(m.width)},
           {"height", u32_or_null(m.height)},
           {"createdAt", m.created_at},
           {"sourceName", m.source_name ? OrderedJson(*m.source_name) : OrderedJson(nullptr)},
           {"path", m.path}};
  if (m.preview_ext) out["previewExt"] = *m.preview_ext;
  if (m.preview_width) out["previewWidth"] = *m.preview_width;
  if (m.preview_height) out["previewHeight"] = *m.preview_height;
  return out;
}

bool path_entry_exists(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool image_blob_exists(const fs::path& root, std::string_view asset_id, std::string_view ext) {
  if (!is_asset_id_text(asset_id) || !mime_for_ext(ext)) return false;
  return path_entry_exists(assets_blobs_dir(root) / (std::string(asset_id) + "." + std::string(ext)));
}

}  // namespace velmor
