#include "json/fast_page_reader.h"

#include <algorithm>
#include <array>
#include <vector>
#include <simdjson.h>

#include "json/json_reader.h"

namespace velmor {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Deeper documents are left to the strict reader, which enforces its own limit with its own
// message; the fast reader never accepts more nesting than it does.
constexpr std::size_t kFastMaxDepth = kJsonMaxDepth - 1;

simdjson::dom::parser& thread_parser() {
  thread_local simdjson::dom::parser parser(simdjson::dom::DEFAULT_BATCH_SIZE);
  thread_local bool configured = [] {
    return parser.allocate(1 << 16, kFastMaxDepth) == simdjson::SUCCESS;
  }();
  (void)configured;
  return parser;
}

static_assert(kJsonParsePadding >= simdjson::SIMDJSON_PADDING);

std::optional<element> parse(JsonBytes input) {
  const std::string_view bytes = input.bytes;
  // The strict reader refuses a byte-order mark, which simdjson would pass over.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  element root;
  const bool copy = input.spare < kJsonParsePadding;
  if (thread_parser().parse(bytes.data(), bytes.size(), copy).get(root) != simdjson::SUCCESS) return std::nullopt;
  return root;
}

bool take_string(element value, std::string& out) {
  std::string_view s;
  if (value.get_string().get(s) != simdjson::SUCCESS) return false;
  out.assign(s);
  return true;
}

// The record's keys as the strict reader's record: each listed key at most once, with the type
// its field takes. Unlisted keys are left alone. Slot order follows `keys`.
template <std::size_t N>
bool collect_record(object record, const std::array<std::string_view, N>& keys, std::array<std::optional<element>, N>& slots) {
  for (auto field : record) {
    for (std::size_t i = 0; i < N; ++i) {
      if (field.key != keys[i]) continue;
      if (slots[i]) return false;  // a duplicate: the strict reader refuses it with its message
      slots[i] = field.value;
      break;
    }
  }
  return true;
}

bool read_common(element id, element title, std::optional<element> folder, element created, element updated,
                 FastPageFields& out) {
  if (!take_string(id, out.id) || !take_string(title, out.title) || !take_string(created, out.created_at) ||
      !take_string(updated, out.updated_at))
    return false;
  if (folder && !folder->is_null()) {
    std::string folder_id;
    if (!take_string(*folder, folder_id)) return false;
    out.folder_id = std::move(folder_id);
  }
  return true;
}

bool is_u32(element value) {
  if (value.type() == element_type::UINT64) return value.get_uint64().value_unsafe() <= 0xFFFFFFFFull;
  if (value.type() == element_type::INT64) {
    const std::int64_t n = value.get_int64().value_unsafe();
    return n >= 0 && n <= 0xFFFFFFFFll;
  }
  return false;
}

bool valid_layout(std::optional<element> layout) {
  if (!layout || layout->is_null()) return true;
  object record;
  if (layout->get_object().get(record) != simdjson::SUCCESS) return false;
  static constexpr std::array<std::string_view, 1> kKeys{"width"};
  std::array<std::optional<element>, 1> width;
  if (!collect_record(record, kKeys, width)) return false;
  return !width[0] || width[0]->is_null() || width[0]->is_string();
}

// The last value of a key, as the strict reader's free-form objects keep it.
std::optional<element> last_field(object node, std::string_view key) {
  std::optional<element> found;
  for (auto field : node)
    if (field.key == key) found = field.value;
  return found;
}

bool has_type(element node, std::string_view type) {
  object o;
  if (node.get_object().get(o) != simdjson::SUCCESS) return false;
  auto t = last_field(o, "type");
  std::string_view s;
  return t && t->get_string().get(s) == simdjson::SUCCESS && s == type;
}

void walk_value_text(element value, BodyTextSink& sink) {
  object o;
  simdjson::dom::array list;
  if (value.get_object().get(o) == simdjson::SUCCESS) {
    std::optional<element> text, content;
    for (auto field : o) {
      if (field.key == "text") text = field.value;
      else if (field.key == "content") content = field.value;
    }
    std::string_view s;
    if (text && text->get_string().get(s) == simdjson::SUCCESS) sink.text(s);
    if (content) walk_value_text(*content, sink);
  } else if (value.get_array().get(list) == simdjson::SUCCESS) {
    for (element child : list) walk_value_text(child, sink);
  }
}

void walk_body_text(element content, BodyTextSink& sink) {
  object doc;
  if (!has_type(content, "doc") || content.get_object().get(doc) != simdjson::SUCCESS) return;
  auto nodes = last_field(doc, "content");
  simdjson::dom::array list;
  if (!nodes || nodes->get_array().get(list) != simdjson::SUCCESS) return;
  bool first = true;
  for (element node : list) {
    if (first && has_type(node, "title")) {
      first = false;
      continue;
    }
    first = false;
    walk_value_text(node, sink);
  }
}

// The texts joined as the search walk's buffer joins them: one space before each but the first.
struct JoinedText final : BodyTextSink {
  explicit JoinedText(std::string& buffer) : buffer(buffer) {}
  void text(std::string_view s) override {
    if (!buffer.empty()) buffer.push_back(' ');
    buffer.append(s);
  }
  std::string& buffer;
};

// Equality with the rules of the stored-page comparison: integers of either sign kind by value,
// floats only with floats, objects by their keys in any order. Nothing when the stored object
// repeats a key (the strict reader keeps the last one; that rare case is left to it).
std::optional<bool> equal_values(element stored, const Json& given) {
  switch (stored.type()) {
    case element_type::INT64:
    case element_type::UINT64: {
      if (!given.is_number_integer() && !given.is_number_unsigned()) return false;
      if (stored.type() == element_type::UINT64) {
        const std::uint64_t u = stored.get_uint64().value_unsafe();
        return given.is_number_unsigned() ? given.get<std::uint64_t>() == u
                                          : given.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(given.get<std::int64_t>()) == u;
      }
      const std::int64_t v = stored.get_int64().value_unsafe();
      return given.is_number_unsigned() ? v >= 0 && static_cast<std::uint64_t>(v) == given.get<std::uint64_t>()
                                        : given.get<std::int64_t>() == v;
    }
    case element_type::DOUBLE: return given.is_number_float() && given.get<double>() == stored.get_double().value_unsafe();
    case element_type::STRING:
      return given.is_string() && given.get_ref<const std::string&>() == stored.get_string().value_unsafe();
    case element_type::BOOL: return given.is_boolean() && given.get<bool>() == stored.get_bool().value_unsafe();
    case element_type::NULL_VALUE: return given.is_null();
    case element_type::ARRAY: {
      if (!given.is_array()) return false;
      simdjson::dom::array list = stored.get_array().value_unsafe();
      if (list.size() != given.size()) return false;
      std::size_t i = 0;
      for (element child : list) {
        auto same = equal_values(child, given[i++]);
        if (!same || !*same) return same;
      }
      return true;
    }
    case element_type::OBJECT: {
      if (!given.is_object()) return false;
      object o = stored.get_object().value_unsafe();
      // The program writes keys in byte order; any other order (or a repeated key) is left to
      // the strict reader. Checked before any value, since a value compared early could be one
      // that a repeated key later replaces.
      std::size_t fields = 0;
      std::string_view previous_key;
      for (auto field : o) {
        if (fields > 0 && field.key <= previous_key) return std::nullopt;
        previous_key = field.key;
        ++fields;
      }
      if (fields != given.size()) return false;
      for (auto field : o) {
        auto it = given.find(field.key);
        if (it == given.end()) return false;
        auto same = equal_values(field.value, *it);
        if (!same || !*same) return same;
      }
      return true;
    }
  }
  return std::nullopt;
}

// A page file's record as the page-file reader takes it: the fields, the layout and the content.
struct FastPageRecord {
  FastPageFields fields;
  std::optional<element> layout;
  element content;
};

std::optional<FastPageRecord> read_page_record(JsonBytes bytes) {
  auto root = parse(bytes);
  object record;
  if (!root || root->get_object().get(record) != simdjson::SUCCESS) return std::nullopt;
  static constexpr std::array<std::string_view, 8> kKeys{"schemaVersion", "id",        "title",  "folderId",
                                                         "createdAt",     "updatedAt", "layout", "content"};
  std::array<std::optional<element>, 8> f;
  if (!collect_record(record, kKeys, f)) return std::nullopt;
  if (!f[0] || !f[1] || !f[2] || !f[4] || !f[5] || !f[7]) return std::nullopt;
  if (!is_u32(*f[0]) || !valid_layout(f[6])) return std::nullopt;
  FastPageRecord out{{}, f[6], *f[7]};
  if (!read_common(*f[1], *f[2], f[3], *f[4], *f[5], out.fields)) return std::nullopt;
  return out;
}

void walk_figures(element value, FigureSink& sink) {
  object o;
  simdjson::dom::array list;
  if (value.get_array().get(list) == simdjson::SUCCESS) {
    for (element item : list) walk_figures(item, sink);
    return;
  }
  if (value.get_object().get(o) != simdjson::SUCCESS) return;
  if (has_type(value, "imageFigure")) {
    FigureAttrs attrs;
    object a;
    auto found = last_field(o, "attrs");
    if (found && found->get_object().get(a) == simdjson::SUCCESS) {
      attrs.attrs_object = true;
      std::string_view s;
      if (auto id = last_field(a, "assetId"); id && id->get_string().get(s) == simdjson::SUCCESS) attrs.asset_id = s;
      if (auto ext = last_field(a, "ext"); ext && ext->get_string().get(s) == simdjson::SUCCESS) attrs.ext = s;
    }
    sink.figure(attrs);
  }
  // Members in ascending key order, a repeated key by its last value, as the strict reader holds them.
  bool ascending = true;
  std::string_view previous;
  bool first = true;
  for (auto field : o) {
    if (!first && !(previous < field.key)) {
      ascending = false;
      break;
    }
    previous = field.key;
    first = false;
  }
  if (ascending) {
    for (auto field : o) walk_figures(field.value, sink);
    return;
  }
  std::vector<std::pair<std::string_view, element>> members;
  for (auto field : o) members.emplace_back(field.key, field.value);
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
    walk_figures(members[i].second, sink);
  }
}

}  // namespace

std::optional<FastPageFields> fast_read_page_figures(JsonBytes bytes, FigureSink& figures) {
  auto page = read_page_record(bytes);
  if (!page) return std::nullopt;
  walk_figures(page->content, figures);
  return std::move(page->fields);
}

std::optional<FastUnchanged> fast_page_unchanged(std::string_view stored_bytes, const std::string& title,
                                                 const Json& content, const std::optional<std::string>& width,
                                                 const std::optional<std::string>& folder_id) {
  auto page = read_page_record(stored_bytes);
  if (!page) return std::nullopt;
  FastPageFields& stored = page->fields;

  std::optional<std::string> stored_width;
  if (page->layout && !page->layout->is_null()) {
    auto w = last_field(page->layout->get_object().value_unsafe(), "width");
    if (w && !w->is_null()) stored_width = std::string(w->get_string().value_unsafe());
  }
  FastUnchanged out;
  out.stored_updated_at = std::move(stored.updated_at);
  if (stored.title != title || stored_width != width || stored.folder_id != folder_id) return out;
  auto same = equal_values(page->content, content);
  if (!same) return std::nullopt;
  out.unchanged = *same;
  return out;
}

std::optional<FastPageFields> fast_read_page_summary(JsonBytes bytes) {
  auto root = parse(bytes);
  object record;
  if (!root || root->get_object().get(record) != simdjson::SUCCESS) return std::nullopt;
  static constexpr std::array<std::string_view, 5> kKeys{"id", "title", "folderId", "createdAt", "updatedAt"};
  std::array<std::optional<element>, 5> f;
  if (!collect_record(record, kKeys, f)) return std::nullopt;
  if (!f[0] || !f[1] || !f[3] || !f[4]) return std::nullopt;
  FastPageFields out;
  if (!read_common(*f[0], *f[1], f[2], *f[3], *f[4], out)) return std::nullopt;
  return out;
}

std::optional<FastPageFields> fast_read_page_file(JsonBytes bytes, std::string* body) {
  auto page = read_page_record(bytes);
  if (!page) return std::nullopt;
  if (body) {
    JoinedText joined(*body);
    walk_body_text(page->content, joined);
  }
  return std::move(page->fields);
}

std::optional<FastPageFields> fast_read_page_file(JsonBytes bytes, BodyTextSink& body) {
  auto page = read_page_record(bytes);
  if (!page) return std::nullopt;
  walk_body_text(page->content, body);
  return std::move(page->fields);
}

namespace {

// The texts the walk hands on, kept as read (views of the parser's strings, good until its next parse).
struct KeptTexts final : BodyTextSink {
  explicit KeptTexts(BodyTextSink& next) : next(next) {}
  void text(std::string_view s) override {
    texts.push_back(s);
    next.text(s);
  }
  BodyTextSink& next;
  std::vector<std::string_view> texts;
};

bool layout_reads_as(const PageTextLayout& layout, std::string_view bytes, const FastPageFields& fields,
                     const std::vector<std::string_view>& texts) {
  if (layout.id.in(bytes) != fields.id || layout.title.in(bytes) != fields.title ||
      layout.created_at.in(bytes) != fields.created_at || layout.updated_at.in(bytes) != fields.updated_at)
    return false;
  if (layout.folder_id.has_value() != fields.folder_id.has_value()) return false;
  if (layout.folder_id && layout.folder_id->in(bytes) != *fields.folder_id) return false;
  if (layout.texts.size() != texts.size()) return false;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (layout.texts[i].in(bytes) != texts[i]) return false;
  return true;
}

}  // namespace

std::optional<FastPageFields> fast_read_page_file(JsonBytes bytes, BodyTextSink& body,
                                                  std::optional<PageTextLayout>& layout) {
  layout.reset();
  auto page = read_page_record(bytes);
  if (!page) return std::nullopt;
  KeptTexts kept(body);
  walk_body_text(page->content, kept);
  // The parse's structural index is still the parser's own: nothing has been parsed since.
  const auto& parsed = *thread_parser().implementation;
  layout = page_text_layout(bytes.bytes, parsed.structural_indexes.get(), parsed.n_structural_indexes);
  if (layout && !layout_reads_as(*layout, bytes.bytes, page->fields, kept.texts)) layout.reset();
  return std::move(page->fields);
}

}  // namespace velmor
