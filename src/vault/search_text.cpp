#include "vault/search_text.h"

#include <algorithm>
#include <cstring>

#include "json/utf8.h"
#include "vault/unicode_text.h"

namespace velmor {

namespace {

constexpr std::size_t kWordsBefore = 2;
constexpr std::size_t kWordsAfter = 10;
constexpr std::size_t kMaxBytesBefore = 12;
constexpr std::size_t kMaxBytesAfter = 120;
constexpr std::string_view kEllipsis = "\u2026";
static_assert(kSnippetWindowBefore > kMaxBytesBefore && kSnippetWindowAfter > kMaxBytesAfter);

bool has_type(const Json& node, std::string_view type) {
  if (!node.is_object()) return false;
  auto it = node.find("type");
  return it != node.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

}  // namespace

void append_value_text(const Json& value, std::string& buffer) {
  if (value.is_object()) {
    // Looked up by key, so a node's own text comes before its children's whatever the order.
    if (auto text = value.find("text"); text != value.end() && text->is_string()) {
      if (!buffer.empty()) buffer.push_back(' ');
      buffer += text->get_ref<const std::string&>();
    }
    if (auto content = value.find("content"); content != value.end()) append_value_text(*content, buffer);
  } else if (value.is_array()) {
    for (const Json& element : value) append_value_text(element, buffer);
  }
}

std::string extract_value_text(const Json& value) {
  std::string buffer;
  append_value_text(value, buffer);
  return collapse_whitespace(buffer);
}

std::string page_body_text(const Json& content) {
  if (!has_type(content, "doc")) return {};
  auto nodes = content.find("content");
  if (nodes == content.end() || !nodes->is_array()) return {};
  std::string buffer;
  bool first = true;
  for (const Json& node : *nodes) {
    if (first && has_type(node, "title")) {
      first = false;
      continue;
    }
    first = false;
    append_value_text(node, buffer);
  }
  return collapse_whitespace(buffer);
}

QueryMatches count_query_matches(std::string_view haystack, std::string_view needle) {
  QueryMatches out;
  if (needle.empty() || haystack.empty()) return out;
  std::size_t pos = 0;
  while (pos < haystack.size()) {
    const void* hit = ::memmem(haystack.data() + pos, haystack.size() - pos, needle.data(), needle.size());
    if (!hit) break;
    auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
    if (out.count == 0) out.first = at;
    ++out.count;
    pos = at + needle.size();
  }
  return out;
}

std::string make_snippet(std::string_view source, std::string_view lowered_query) {
  LowercaseMap lowered(source);
  QueryMatches matches = count_query_matches(lowered.lowered(), lowered_query);
  if (!matches.first) return {};
  return make_snippet_at(source, lowered, *matches.first, lowered_query.size());
}

std::string make_snippet_at(std::string_view source, const LowercaseMap& lowered, std::size_t first,
                            std::size_t match_length) {
  if (source.empty() || match_length == 0) return {};
  return make_snippet_around(source, lowered.source_span(first, first + match_length - 1));
}

std::string make_snippet_around(std::string_view source, ByteSpan match) {
  if (source.empty() || match.end <= match.start) return {};
  const std::size_t a = match.start, b = std::min(match.end, source.size());
  const std::size_t z = source.size();
  constexpr auto npos = std::string_view::npos;
  // The source is collapsed, so words are exactly the runs between single spaces; the window
  // is found by walking out from the match instead of splitting the whole text. A walk that
  // stops at an edge of a stretch of the text lies beyond the byte limits below, so a stretch
  // with enough bytes on either side is cut as the whole text would be.
  auto word_start_at = [&](std::size_t p) {
    std::size_t space = p == 0 ? npos : source.rfind(' ', p - 1);
    return space == npos ? 0 : space + 1;
  };
  auto word_end_at = [&](std::size_t p) {
    std::size_t space = source.find(' ', p);
    return space == npos ? z : space;
  };

  // The first word that ends after a, then up to two words before it.
  std::size_t window_start = source[a] == ' ' ? a + 1 : word_start_at(a);
  for (std::size_t k = 0; k < kWordsBefore && window_start >= 2; ++k) window_start = word_start_at(window_start - 1);
  // The last word that starts before b, then up to ten words after it.
  std::size_t window_end = source[b - 1] == ' ' ? b - 1 : word_end_at(b - 1);
  for (std::size_t k = 0; k < kWordsAfter && window_end < z; ++k) window_end = word_end_at(window_end + 1);

  std::size_t start_cut = window_start;
  if (a > start_cut && a - start_cut > kMaxBytesBefore) start_cut = next_char_boundary(source, a - kMaxBytesBefore);
  std::size_t end_cut = window_end;
  if (end_cut > b + kMaxBytesAfter) end_cut = previous_char_boundary(source, std::min(b + kMaxBytesAfter, z));

  std::string out;
  if (start_cut > 0) out += kEllipsis;
  out += trim_unicode_whitespace(source.substr(start_cut, end_cut - start_cut));
  if (end_cut < z) out += kEllipsis;
  return out;
}

}  // namespace velmor
