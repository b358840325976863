/*
 * Splits a count of milliseconds since the Unix epoch into whole seconds and a remainder, then
 * lets gmtime_r work out the UTC calendar fields.
 */
#include "vault/timestamps.h"

#include <ctime>
#include <fmt/format.h>

namespace velmor {

std::optional<std::string> rfc3339_from_unix_millis(std::int64_t millis) {
  // Floor division, so instants before the epoch get a positive millisecond part.
  std::int64_t seconds = millis / 1000;
  std::int64_t ms = millis % 1000;
  // For -1, the division gives 0 seconds and -1 ms; the shift makes that second -1 and 999 ms,
  // printed as 1969-12-31T23:59:59.999+00:00.
  if (ms < 0) {
    ms += 1000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm;
  if (!gmtime_r(&t, &tm)) return std::nullopt;
  long year = static_cast<long>(tm.tm_year) + 1900;
  if (year < 0 || year > 9999) return std::nullopt;
  std::string base = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                 tm.tm_min, tm.tm_sec);
  if (ms == 0) return base + "+00:00";
  return fmt::format("{}.{:03}+00:00", base, ms);
}

}  // namespace velmor
