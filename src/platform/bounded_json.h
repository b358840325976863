#pragma once
// Parsing JSON that arrives from a page: nesting is limited so a hostile or runaway value cannot
// exhaust memory or the stack of later recursive walks.
#include <string>
#include <string_view>
#include <variant>

#include "json/json.h"

namespace velmor::platform {

inline constexpr int kMaxJsonDepth = 128;

// The value, or the reason it was refused (syntax, invalid UTF-8, nesting deeper than the limit).
std::variant<Json, std::string> parse_json_bounded(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace velmor::platform
