#include <mutex>
#include <string>
#include <vector>

#include "config/app_config.h"

namespace velmor {

namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// "*" and "?" within one component; neither matches a leading dot.
bool component_matches(std::string_view pattern, std::string_view text) {
  if (!text.empty() && text[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool match_from(const std::vector<std::string_view>& pat, std::size_t pi, const std::vector<std::string_view>& txt,
                std::size_t ti) {
  if (pi == pat.size()) return ti == txt.size();
  if (pat[pi] == "**") {
    // Zero or more components, none of them hidden.
    for (std::size_t k = ti;; ++k) {
      if (match_from(pat, pi + 1, txt, k)) return true;
      if (k == txt.size() || txt[k].starts_with('.')) return false;
    }
  }
  if (ti == txt.size()) return false;
  return component_matches(pat[pi], txt[ti]) && match_from(pat, pi + 1, txt, ti + 1);
}

}  // namespace

bool scope_pattern_matches(std::string_view pattern, std::string_view absolute_path) {
  return match_from(components(pattern), 0, components(absolute_path), 0);
}

bool asset_scope_allows(std::string_view absolute_path) {
  if (absolute_path.empty() || absolute_path[0] != '/') return false;
  const AppConfig& config = app_config();
  bool allowed = false;
  for (const auto& pattern : config.asset_scope_allow)
    if (scope_pattern_matches(pattern, absolute_path)) allowed = true;
  for (const auto& pattern : config.asset_scope_deny)
    if (scope_pattern_matches(pattern, absolute_path)) return false;
  return allowed;
}

}  // namespace velmor
