/*
 * Turns the figure nodes of a page's JSON into image references or id keys, and names what stops a
 * reference from being shown. The tree collectors share one recursive walk and differ only in what
 * they do with each figure. Reading a page tries the fast reader first, which pushes figures into
 * a sink, and falls back to the full parse plus the tree walk. Both routes build references
 * through the same normalizing function, so they agree on trimming and extension form.
 */
#include "assets/image_refs.h"

#include "assets/asset_meta.h"
#include "json/fast_page_reader.h"
#include "json/json_reader.h"
#include "vault/page_file.h"

namespace velmor {

namespace {

// The result is a view into the caller's text, so it must not outlive it. For " ab " begin is 1
// and end is 2, giving length 2; text of whitespace alone gives an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(kSpace);
  return text.substr(begin, end - begin + 1);
}

// The view borrows the string held inside `attrs`, so use it before that JSON is changed or
// destroyed.
std::optional<std::string_view> string_attr(const Json& attrs, const char* key) {
  auto found = attrs.find(key);
  if (found == attrs.end() || !found->is_string()) return std::nullopt;
  return std::string_view(found->get_ref<const std::string&>());
}

template <class OnFigure>
void walk(const Json& value, OnFigure&& on_figure) {
  if (value.is_array()) {
    for (const Json& item : value) walk(item, on_figure);
  } else if (value.is_object()) {
    // A figure is reported before its members are walked, so figures nested inside it follow it in
    // the result.
    if (is_figure(value)) on_figure(value);
    for (const auto& [key, member] : value.items()) walk(member, on_figure);  // keys in byte order
  }
}

struct RefSink final : FigureSink {
  explicit RefSink(std::vector<ImageRef>& refs) : refs(refs) {}
  void figure(const FigureAttrs& attrs) override { refs.push_back(image_ref_from_attrs(attrs.asset_id, attrs.ext)); }
  std::vector<ImageRef>& refs;
};

}  // namespace

bool is_figure(const Json& value) {
  if (!value.is_object()) return false;
  auto type = value.find("type");
  return type != value.end() && type->is_string() && type->get_ref<const std::string&>() == "imageFigure";
}

ImageRef image_ref_from_attrs(std::optional<std::string_view> asset_id, std::optional<std::string_view> ext) {
  return ImageRef{std::string(trimmed(asset_id.value_or(""))), normalize_image_ext(trimmed(ext.value_or("")))};
}

void collect_image_refs_recursive(const Json& value, std::vector<ImageRef>& refs) {
  walk(value, [&](const Json& figure) {
    auto attrs = figure.find("attrs");
    // A figure without an attribute object still yields an empty reference, which
    // image_ref_problem then reports as "InvalidImageRef" rather than the figure going unnoticed.
    if (attrs == figure.end() || !attrs->is_object()) return refs.push_back(ImageRef{});
    refs.push_back(image_ref_from_attrs(string_attr(*attrs, "assetId"), string_attr(*attrs, "ext")));
  });
}

std::string asset_id_key(std::string_view asset_id) { return ascii_lower(trimmed(asset_id)); }

void collect_asset_ids_recursive(const Json& value, std::unordered_set<std::string>& ids) {
  walk(value, [&](const Json& figure) {
    auto attrs = figure.find("attrs");
    // Here such a figure is skipped, because without an id it refers to no blob.
    if (attrs == figure.end() || !attrs->is_object()) return;
    auto id = string_attr(*attrs, "assetId");
    if (!id) return;
    std::string key = asset_id_key(*id);
    if (!key.empty()) ids.insert(std::move(key));
  });
}

std::unordered_set<std::string> collect_referenced_asset_ids(const Json& value) {
  std::unordered_set<std::string> ids;
  collect_asset_ids_recursive(value, ids);
  return ids;
}

std::optional<std::string_view> image_ref_problem(const fs::path& root, const ImageRef& ref) {
  // Cheap checks on the reference itself come first, so the disk is consulted only for a complete
  // reference with a known extension.
  if (ref.ext.empty() || ref.asset_id.empty()) return "InvalidImageRef";
  if (!mime_for_ext(ref.ext)) return "InvalidImageExt";
  if (!image_blob_exists(root, ref.asset_id, ref.ext)) return "MissingBlob";
  return std::nullopt;
}

PageImageRefs read_page_image_refs(JsonBytes bytes) {
  PageImageRefs out;
  RefSink sink(out.refs);
  if (auto fast = fast_read_page_figures(bytes, sink)) {
    out.parsed = true;
    out.id = std::move(fast->id);
    out.title = std::move(fast->title);
    out.folder_id = std::move(fast->folder_id);
    return out;
  }
  // The sink may have appended figures before the fast reader gave up; keeping them would list
  // those figures twice.
  out.refs.clear();
  try {
    PageFile page = read_page_file(bytes.bytes);
    out.parsed = true;
    out.id = std::move(page.id);
    out.title = std::move(page.title);
    out.folder_id = std::move(page.folder_id);
    collect_image_refs_recursive(page.content, out.refs);
  } catch (const std::exception& error) {  // JsonReadError, or a nesting refusal
    out.parse_error = error.what();
  }
  return out;
}

bool is_sync_placeholder_name(std::string_view name) {
  // Tested first because a name such as "a.json.tmp-1" would otherwise satisfy the last rule.
  if (name.find(".tmp-") != std::string_view::npos) return false;
  if (name.ends_with(".icloud")) return true;  // the iCloud form, also what some clients mimic
  // A page's name with a client's suffix: "<id>.json.part", ".syncthing.<id>.json.tmp", "<id>.json~…"
  auto at = name.find(".json");
  // 5 is the length of ".json", so something must follow it: "a.json" gives 1 + 5 = 6, its whole
  // size, and is refused, while "a.json.part" has size 11 and is accepted.
  return at != std::string_view::npos && at + 5 < name.size();
}

}  // namespace velmor
