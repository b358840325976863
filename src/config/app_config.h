#pragma once
// The application configuration compiled into the program: identity, the main window, the
// content security policy, the asset scope and the update feed. Never read from disk.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct WindowConfig {
  std::string label;
  std::string url;
  int width;
  int height;
  bool resizable;
  bool visible;
  bool focused;
  bool hidden_title;
  bool file_drop;
  bool zoom_hotkeys;
  // Windows the interface opens add these; the main window has none of them.
  std::optional<std::string> title = std::nullopt;  // none: the product name as placeholder
  int min_width = 0;
  int min_height = 0;
  bool centered = false;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;  // base64 of a two-line minisign public key
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  std::vector<std::string> csp_directives;  // "name sources", in order
  // Matched against a path below an admitted root (config/asset_scope.h), never a whole path.
  std::vector<std::string> asset_scope_allow;
  std::vector<std::string> asset_scope_deny;
  UpdaterConfig updater;
};

const AppConfig& app_config();

// The policy text with extra script hashes ("'sha256-…'") added to "script-src".
std::string content_security_policy(const std::vector<std::string>& extra_script_hashes);

}  // namespace velmor
