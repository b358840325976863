/*
 * Decides which files the asset scheme may serve. A refresh gathers directories from the
 * application state, resolves them to canonical roots and publishes them as one immutable list. A
 * check takes that list, strips each root from the path in turn and matches the remainder against
 * the deny and allow patterns. The mutex guards only the shared pointer to the list, so matching
 * runs without holding it.
 */
#include "config/asset_scope.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "config/app_config.h"
#include "shell/app_state.h"

namespace velmor {

namespace {

using RootList = std::vector<std::string>;

// Both leaked on purpose: the asset streams' threads may still ask while static destructors
// run at exit.
std::mutex& roots_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::shared_ptr<const RootList>& admitted_roots() {
  static auto* roots = new std::shared_ptr<const RootList>(std::make_shared<const RootList>());
  return *roots;
}

// Only the pointer is copied under the lock. A caller keeps its list alive even if a refresh
// replaces it meanwhile.
std::shared_ptr<const RootList> current_roots() {
  std::lock_guard lock(roots_mutex());
  return admitted_roots();
}

std::optional<std::string> canonical_dir(const fs::path& dir) {
  // realpath would resolve a relative path against the working directory, so such paths are
  // refused before it is called.
  if (dir.empty() || !dir.is_absolute()) return std::nullopt;
  char* resolved = ::realpath(dir.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// The part of `path` below `root`, or nothing when it does not lie strictly below it.
std::optional<std::string_view> below(std::string_view path, std::string_view root) {
  // "/" already ends in the separator, so the general rule below, which expects a slash right
  // after the root, cannot serve it.
  if (root == "/") return path.size() > 1 ? std::optional(path.substr(1)) : std::nullopt;
  // The slash test keeps siblings out: with root "/vault", "/vault2/a" has '2' at index 6 and is
  // refused, while "/vault/a" gives "a".
  if (path.size() <= root.size() + 1 || !path.starts_with(root) || path[root.size()] != '/') return std::nullopt;
  return path.substr(root.size() + 1);
}

bool allowed_below_root(std::string_view relative) {
  const AppConfig& config = app_config();
  // Deny patterns are tried first, so they win over any allow pattern; a path matching neither
  // list is refused.
  for (const auto& pattern : config.asset_scope_deny)
    if (scope_pattern_matches(pattern, relative)) return false;
  for (const auto& pattern : config.asset_scope_allow)
    if (scope_pattern_matches(pattern, relative)) return true;
  return false;
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    // Empty components are dropped, so "a//b/" splits into "a" and "b".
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
      // On a mismatch, go back to the last star and let it take one more character. "*.png"
      // against "a.b.png" first tries the dot at index 1, fails on 'b', and succeeds from the dot
      // at index 3.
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
      // The end is tested after the attempt, so "**" can also match nothing at the end of a path.
      if (k == txt.size() || txt[k].starts_with('.')) return false;
    }
  }
  if (ti == txt.size()) return false;
  return component_matches(pat[pi], txt[ti]) && match_from(pat, pi + 1, txt, ti + 1);
}

}  // namespace

bool scope_pattern_matches(std::string_view pattern, std::string_view path) {
  return match_from(components(pattern), 0, components(path), 0);
}

void set_asset_scope_roots(const std::vector<fs::path>& dirs) {
  auto roots = std::make_shared<RootList>();
  for (const auto& dir : dirs) {
    auto canonical = canonical_dir(dir);
    if (!canonical) continue;
    bool known = false;
    for (const auto& root : *roots) known = known || root == *canonical;
    if (!known) roots->push_back(std::move(*canonical));
  }
  // The directories were resolved before this lock, so readers never wait on the file system.
  std::lock_guard lock(roots_mutex());
  admitted_roots() = std::move(roots);
}

std::vector<std::string> asset_scope_roots() { return *current_roots(); }

void refresh_asset_scope(AppState& state) {
  // Two refreshes racing must not leave the older state's roots in place.
  static std::mutex refresh_mutex;
  // Held from reading the state until the roots are published, so the last refresh to run
  // publishes what it read itself.
  std::lock_guard serial(refresh_mutex);
  std::vector<fs::path> dirs{state.app_data_dir};
  {
    auto root = state.vault_root.lock();
    // A poisoned lock adds no root, so a state left in doubt narrows what may be served.
    if (!root.poisoned() && root->has_value()) dirs.push_back(**root);
  }
  {
    auto status = state.icloud_status.lock();
    if (!status.poisoned() && status->enabled && status->icloud_path) dirs.emplace_back(*status->icloud_path);
  }
  set_asset_scope_roots(dirs);
}

bool asset_scope_allows(std::string_view canonical_path) {
  if (canonical_path.empty() || canonical_path[0] != '/') return false;
  auto roots = current_roots();
  for (const auto& root : *roots) {
    auto relative = below(canonical_path, root);
    // A refusal under one root does not end the search, since nested roots leave different
    // remainders to match.
    if (relative && allowed_below_root(*relative)) return true;
  }
  return false;
}

}  // namespace velmor
