/*
 * Works out parts, joins and normal forms of slash-separated paths as plain text, without touching
 * the file system, so symbolic links are not followed when ".." is removed. The splitting
 * functions drop trailing slashes first, while path_join and path_resolve build a string that
 * path_normalize then reduces.
 */
#include "host_ops/path_functions.h"

namespace velmor {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::optional<std::string> path_dirname(std::string_view path) {
  path = without_trailing_slashes(path);
  if (path.empty()) return std::nullopt;
  if (path == "/") return std::nullopt;
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  // For "/usr" the slash is at 0 and this is empty, which becomes "/" below; "/a//b" leaves "/a/",
  // trimmed to "/a".
  std::string_view dir = path.substr(0, slash);
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return std::string(dir.empty() ? "/" : dir);
}

std::optional<std::string> path_basename(std::string_view path, std::string_view suffix) {
  path = without_trailing_slashes(path);
  if (path.empty() || path == "/") return std::nullopt;
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name equal to the suffix is kept whole, so the result is not empty.
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return std::string(name);
}

std::optional<std::string> path_extname(std::string_view path) {
  auto name = path_basename(path);
  if (!name) return std::nullopt;
  std::size_t dot = name->rfind('.');
  // ".profile" and "name." have no extension; "a.tar.gz" has "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name->size()) return std::nullopt;
  return name->substr(dot + 1);
}

bool path_is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string path_normalize(std::string_view path) {
  bool absolute = path_is_absolute(path);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // "/a/../../b" gives "/b", as ".." at the root is dropped; the relative "a/../../b" gives
      // "../b", as a leading ".." must stay.
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string path_join(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += piece;
  }
  return path_normalize(joined);
}

std::string path_resolve(const std::vector<std::string>& pieces, std::string_view base) {
  std::string resolved;
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    // An absolute piece discards what came before: "/a", "b", "/c", "d" gives "/c/d".
    if (path_is_absolute(piece))
      resolved = piece;
    else
      resolved = resolved.empty() ? piece : resolved + "/" + piece;
  }
  // With no non-empty piece and base "/home", this makes "/home/", which normalizes to "/home".
  if (!path_is_absolute(resolved)) resolved = std::string(base) + "/" + resolved;
  return path_normalize(resolved);
}

}  // namespace velmor
