#pragma once
// The checks of the asset scheme asset://localhost/<percent-encoded absolute path>: decoding,
// canonical path, scope and opening. No GTK here; the scheme handler runs it on a worker and
// streams the opened file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vault/file_io.h"

namespace velmor::platform {

inline constexpr const char* kAssetScheme = "asset";

struct AssetAnswer {
  int status = 404;
  std::string mime;
  // With 200: the checked regular file, open for reading from its start, and its length.
  UniqueFd file;
  std::int64_t length = 0;
  // One stderr line to write, or empty.
  std::string log_line;
};

// The absolute path an asset address names: the text after "asset://localhost/" up to any query
// or fragment, percent-decoded, with a leading "/" added when the encoding left it out. Nothing
// for another host, a bad escape or a NUL byte.
std::optional<std::string> asset_path_from_uri(std::string_view uri);

// Any thread. The scope is config/asset_scope.h's; a directory is 404, any other file that is
// not a regular one (a FIFO, a device, a socket) 403, so nothing blocks on it.
AssetAnswer answer_asset_request(std::string_view uri);

}  // namespace velmor::platform
