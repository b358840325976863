#pragma once
// Stored times as text. The current time comes from shell/time_util.h (`now_rfc3339`).
#include <cstdint>
#include <optional>
#include <string>

namespace velmor {

// RFC 3339 UTC for a millisecond instant: a three-digit fraction only when the millisecond
// part is not zero, offset "+00:00". None when the year falls outside 0000-9999.
std::optional<std::string> rfc3339_from_unix_millis(std::int64_t millis);

}  // namespace velmor
