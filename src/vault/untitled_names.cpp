/*
 * Formats and parses numbered page names, picks a free one by testing successive numbers against a
 * set of titles, and takes a document's title from its first content node.
 */
#include "vault/untitled_names.h"

#include <limits>

#include "vault/search_text.h"

namespace velmor {

std::string untitled_name(std::uint32_t number) {
  if (number == 0) return "Untitled";
  return "Untitled (" + std::to_string(number) + ")";
}

std::string next_available_untitled(const TitleSet& titles, std::uint32_t start) {
  std::uint32_t n = start;
  for (;;) {
    std::string name = untitled_name(n);
    // With "Untitled" and "Untitled (1)" in the set and a start of 0, the third pass returns
    // "Untitled (2)".
    if (!titles.contains(name)) return name;
    ++n;  // unsigned: wraps to 0 after the largest value
  }
}

std::optional<std::uint32_t> parse_untitled_suffix(std::string_view title) {
  constexpr std::string_view kBase = "Untitled";
  constexpr std::string_view kOpen = "Untitled (";
  if (title == kBase) return 0u;
  // The size test turns away "Untitled ()": its 11 bytes are just the 10 of the opening and the
  // closing parenthesis.
  if (!title.starts_with(kOpen) || !title.ends_with(")") || title.size() <= kOpen.size() + 1) return std::nullopt;
  std::string_view digits = title.substr(kOpen.size(), title.size() - kOpen.size() - 1);
  if (digits.starts_with("+")) digits.remove_prefix(1);
  // Reached by "Untitled (+)", which has nothing left after its sign.
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value is within 32 bits before the next multiplication and
    // the 64-bit sum cannot overflow, however many digits follow.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string extract_title_text(const Json& document) {
  if (!document.is_object()) return {};
  auto type = document.find("type");
  if (type == document.end() || !type->is_string() || type->get_ref<const std::string&>() != "doc") return {};
  auto content = document.find("content");
  if (content == document.end() || !content->is_array() || content->empty()) return {};
  return extract_value_text(content->front());
}

}  // namespace velmor
