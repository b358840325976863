/*
 * Reads the system's wall clock as text or as milliseconds since 1970, so both values can jump
 * when that clock is set.
 */
#include "shell/time_util.h"

#include <chrono>
#include <ctime>
#include <fmt/format.h>

namespace velmor {

std::string now_rfc3339() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm;
  gmtime_r(&ts.tv_sec, &tm);
  // gmtime_r counts years from 1900 and months from 0: 124 and 0 print as 2024-01.
  std::string base = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  long nanos = ts.tv_nsec;
  // The shortest of 0, 3, 6 or 9 fraction digits that keeps the value exact.
  if (nanos == 0) return base + "+00:00";
  if (nanos % 1000000 == 0) return fmt::format("{}.{:03}+00:00", base, nanos / 1000000);
  // 1,500,000 ns fails the millisecond test and prints .001500, while 1,500 ns needs all nine
  // digits, .000001500.
  if (nanos % 1000 == 0) return fmt::format("{}.{:06}+00:00", base, nanos / 1000);
  return fmt::format("{}.{:09}+00:00", base, nanos);
}

std::uint64_t now_unix_millis() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace velmor
