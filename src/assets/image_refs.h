#pragma once
// How a page names its images: the image figures of its document, read the one way the health
// scan, the missing-image cleanup and the garbage collection all share.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/json.h"
#include "json/json_bytes.h"

namespace velmor {

namespace fs = std::filesystem;

struct ImageRef {
  std::string asset_id;  // trimmed
  std::string ext;       // trimmed, ASCII lower-case, "jpeg" read as "jpg"
};

// Whether the value is an image figure node (type "imageFigure").
bool is_figure(const Json& value);

// A figure's attributes as a reference; a missing or non-string attribute reads as "".
ImageRef image_ref_from_attrs(std::optional<std::string_view> asset_id, std::optional<std::string_view> ext);

// Appends a reference for every image figure of the value, at any depth (attributes included),
// arrays in order and members in ascending key order.
void collect_image_refs_recursive(const Json& value, std::vector<ImageRef>& refs);

// The key by which a blob and a reference are matched: the id trimmed and ASCII lower-cased,
// so that a padded or upper-case id still names its blob (the scan reads ids that way and the
// store's names are lower-case hexadecimal).
std::string asset_id_key(std::string_view asset_id);

// Adds the key of every figure's non-empty id.
void collect_asset_ids_recursive(const Json& value, std::unordered_set<std::string>& ids);
std::unordered_set<std::string> collect_referenced_asset_ids(const Json& value);

// Why a reference cannot be shown ("InvalidImageRef", "InvalidImageExt", "MissingBlob"), or none.
std::optional<std::string_view> image_ref_problem(const fs::path& root, const ImageRef& ref);

// The figures of one page file's bytes, read with the fast reader where it can answer and the
// strict one otherwise.
struct PageImageRefs {
  bool parsed = false;
  std::string parse_error;  // when not parsed
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::vector<ImageRef> refs;
};
PageImageRefs read_page_image_refs(JsonBytes bytes);

// A name a sync client gives a page that has not fully arrived (a placeholder or a download
// in progress), beside the page files of a directory; our own ".tmp-" files are not.
bool is_sync_placeholder_name(std::string_view name);

}  // namespace velmor
