#pragma once
// What the asset scheme may serve: files below one of the admitted roots (the current vault, the
// data directory, and the sync container's vault while sync is on) whose path below that root
// the configured patterns allow. Roots are canonical; so must be the paths checked.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

namespace fs = std::filesystem;

struct AppState;

// Replaces the admitted roots with the canonical forms of those directories that exist.
void set_asset_scope_roots(const std::vector<fs::path>& dirs);
std::vector<std::string> asset_scope_roots();

// Derives the admitted roots from the state. Every change of the vault root or of the sync
// switch calls this, and nothing else sets them, so an old vault stops being served at once.
void refresh_asset_scope(AppState& state);

// Whether the asset scheme may serve this canonical absolute path.
bool asset_scope_allows(std::string_view canonical_path);

// Glob matching of one pattern against a path: "*" within a component, "**" across
// components, neither matching a component that begins with a dot.
bool scope_pattern_matches(std::string_view pattern, std::string_view path);

}  // namespace velmor
