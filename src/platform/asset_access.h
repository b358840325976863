#pragma once
// The checks of the asset scheme asset://localhost/<percent-encoded absolute path>: decoding,
// canonical path, scope and reading. No GTK here; the scheme handler runs it on a worker.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::platform {

namespace fs = std::filesystem;

inline constexpr const char* kAssetScheme = "asset";

struct AssetAnswer {
  int status = 404;
  std::string mime;
  std::string body;
  // One stderr line to write, or empty.
  std::string log_line;
};

// The absolute path an asset address names: the text after "asset://localhost/" up to any query
// or fragment, percent-decoded, with a leading "/" added when the encoding left it out. Nothing
// for another host, a bad escape or a NUL byte.
std::optional<std::string> asset_path_from_uri(std::string_view uri);

// Admits a directory whose own path runs through hidden components (the default data
// directory lies under ~/.local/share): below it the configured patterns apply as if it were
// the root, so its vault's ".app" store is served and other hidden components stay refused.
void admit_asset_root(const fs::path& canonical_dir);

// The configured scope, widened by the admitted roots. `canonical` is an absolute real path.
bool asset_path_admitted(std::string_view canonical);

// Any thread.
AssetAnswer answer_asset_request(std::string_view uri);

}  // namespace velmor::platform
