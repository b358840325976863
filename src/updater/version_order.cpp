/*
 * Parses version text into three numbers and a list of pre-release identifiers, and ranks two
 * parsed versions. Parsing cuts the text from the back, build metadata first, then the
 * pre-release, and what is left must be the three numbers. The comparison relies on the parser
 * having refused empty identifiers and leading zeros, so versions built by hand must keep to that
 * too.
 */
#include "updater/version_order.h"

#include <algorithm>
#include <charconv>

namespace velmor {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> numeric_part(std::string_view s) {
  // A leading zero would let "01" and "1" name one version two ways.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A number too large for 64 bits is refused here, not wrapped.
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Keeps empty parts, so that callers can refuse them: "1..2" gives "1", "" and "2", and an empty
// text gives one empty part.
std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(by);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool valid_identifiers(std::string_view s) {
  for (auto part : split(s, '.'))
    if (part.empty() || !std::all_of(part.begin(), part.end(), identifier_char)) return false;
  return true;
}

int compare_identifier(const std::string& a, const std::string& b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // Without leading zeros the longer number is the larger one, so "9" ranks below "11" although
    // it sorts after it as text. Equal lengths compare digit by digit.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
  return a < b ? -1 : a == b ? 0 : 1;
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // Build metadata goes first because it may hold dashes: in "1.2.3+a-b" the dash must not start a
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!valid_identifiers(text.substr(plus + 1))) return std::nullopt;
    text = text.substr(0, plus);
  }
  ReleaseVersion version;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    if (!valid_identifiers(pre)) return std::nullopt;
    for (auto part : split(pre, '.')) {
      if (all_digits(part) && !numeric_part(part)) return std::nullopt;
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  auto parts = split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = numeric_part(parts[i]);
    if (!n) return std::nullopt;
    version.core[i] = *n;
  }
  return version;
}

int compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (a.core != b.core) return a.core < b.core ? -1 : 1;
  // An empty list means a full release, which ranks above its pre-releases: 1.2.3 is above
  // 1.2.3-beta.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    if (a.pre_release.empty() == b.pre_release.empty()) return 0;
    return a.pre_release.empty() ? 1 : -1;
  }
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i)
    if (int c = compare_identifier(a.pre_release[i], b.pre_release[i])) return c;
  // All shared identifiers are equal, so the longer list ranks higher: "beta" is below "beta.2".
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace velmor
