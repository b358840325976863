#pragma once
// The "Untitled" family of page names: "Untitled", "Untitled (1)", "Untitled (2)", ...
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "json/json.h"

namespace velmor {

// Titles compared byte for byte.
using TitleSet = std::unordered_set<std::string>;

// The family name for a number ("Untitled" for 0).
std::string untitled_name(std::uint32_t number);

// The first family name from `start` on (wrapping past the largest number to 0) that the set
// does not hold.
std::string next_available_untitled(const TitleSet& titles, std::uint32_t start);

// The number of a family name: "Untitled" is 0, "Untitled (N)" is N where N is an optional "+"
// and ASCII digits (leading zeros allowed) within 32 bits; anything else is none.
std::optional<std::uint32_t> parse_untitled_suffix(std::string_view title);

// The collapsed text of the document's first node; empty unless the document is a "doc" object
// with at least one node.
std::string extract_title_text(const Json& document);

}  // namespace velmor
