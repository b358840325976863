#pragma once
// Release versions ("1.2.3", "v1.2.3-beta.2+build") and their order, as semantic versioning
// ranks them: build metadata does not count, a pre-release ranks below its release.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct ReleaseVersion {
  std::array<std::uint64_t, 3> core{};
  std::vector<std::string> pre_release;  // dot-separated identifiers, none for a release
};

// None for anything that is not a whole version.
std::optional<ReleaseVersion> parse_release_version(std::string_view text);
// Negative, zero or positive as `a` ranks below, with or above `b`.
int compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace velmor
