#pragma once
#include <cstdint>
#include <string>

namespace velmor {

// The current UTC time as RFC 3339 text with offset "+00:00" and a fraction of 0, 3, 6 or 9 digits.
std::string now_rfc3339();
std::uint64_t now_unix_millis();

}  // namespace velmor
