#pragma once
// The path functions pages call (import and export flows): plain text work on POSIX paths,
// nothing on disk is touched.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// "/a/b/c.md" gives "/a/b"; "/a" gives "/"; "c.md" gives "" (no directory).
std::optional<std::string> path_dirname(std::string_view path);
// The last component, without `suffix` when it ends so (and is more than it). None for "/".
std::optional<std::string> path_basename(std::string_view path, std::string_view suffix = {});
// The text after the last "." of the last component, when there is one and it is not leading.
std::optional<std::string> path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);
// "." and ".." resolved, repeated and trailing "/" removed; "" gives ".".
std::string path_normalize(std::string_view path);
// The pieces joined with "/" and normalised.
std::string path_join(const std::vector<std::string>& pieces);
// Like join, but a later absolute piece starts over, and a relative result is made absolute
// against `base`.
std::string path_resolve(const std::vector<std::string>& pieces, std::string_view base);

}  // namespace velmor
