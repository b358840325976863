#pragma once
// UTF-8 checks and trimming for texts that arrive as raw bytes (file names, arguments).
#include <string>
#include <string_view>

namespace velmor {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 with every ill-formed sequence (each maximal subpart of one) replaced by
// U+FFFD, for outside files that are read as text whatever they hold.
std::string utf8_with_replacement(std::string_view bytes);

// The text without leading and trailing Unicode white space (White_Space property).
// Invalid UTF-8 stops the trimming at that byte.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace velmor
