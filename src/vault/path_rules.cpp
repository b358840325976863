/*
 * Splits path text by string search alone, without asking the file system; the views returned
 * point into the caller's text, which must outlive them.
 */
#include "vault/path_rules.h"

namespace velmor {

// "/a//./b/" gives the root, "a" and "b", while "./a" gives a CurDir and "a". ".." is kept and not
// resolved against the name before it.
std::vector<PathComponent> path_components(std::string_view path) {
  std::vector<PathComponent> out;
  std::size_t i = 0;
  if (!path.empty() && path.front() == '/') {
    out.push_back({PathComponentKind::Root, path.substr(0, 1)});
    i = 1;
  }
  bool first = out.empty();
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    if (part == ".") {
      if (first) out.push_back({PathComponentKind::CurDir, part});
    } else if (part == "..") {
      out.push_back({PathComponentKind::ParentDir, part});
    } else if (!part.empty()) {
      out.push_back({PathComponentKind::Normal, part});
    }
    if (!part.empty()) first = false;
    i = slash + 1;
  }
  return out;
}

std::optional<std::string_view> final_name(std::string_view path) {
  auto components = path_components(path);
  if (components.empty() || components.back().kind != PathComponentKind::Normal) return std::nullopt;
  return components.back().text;
}

// ".json" has no extension, but "a." has an empty one, which differs from none.
std::optional<std::string_view> name_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Only the last extension is cut: "a.tar.gz" gives "a.tar".
std::string_view name_stem(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace velmor
