#pragma once
// Lexical rules for path texts: components, the final name, its stem and extension. They
// follow the usual conventions of path libraries: repeated and trailing "/" add nothing, "."
// counts only at the start, a name's extension is the text after its last "." unless that dot
// begins the name.
#include <optional>
#include <string_view>
#include <vector>

namespace velmor {

enum class PathComponentKind { Root, CurDir, ParentDir, Normal };

struct PathComponent {
  PathComponentKind kind;
  std::string_view text;
};

std::vector<PathComponent> path_components(std::string_view path);

// The last component when it is a normal name; none for "", "/", "..", ".".
std::optional<std::string_view> final_name(std::string_view path);

std::optional<std::string_view> name_extension(std::string_view name);
std::string_view name_stem(std::string_view name);

}  // namespace velmor
