#pragma once
// The interface's files, compressed into the executable at build time, and how the interface
// scheme serves them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct EmbeddedAsset {
  std::string_view path;                 // "/index.html", "/assets/index-1a2b3c.js", …
  std::span<const std::uint8_t> brotli;  // compressed bytes
  std::vector<std::string_view> inline_script_hashes;  // "'sha256-…'" for HTML files
};

// The table generated from the interface's build output.
std::span<const EmbeddedAsset> embedded_assets();

struct InterfaceResponse {
  std::string path;  // the table entry served
  std::string mime;
  std::vector<std::uint8_t> body;
  std::optional<std::string> content_security_policy;  // HTML only
};

// Serves one request path (query already removed): the lookup with its fallbacks, the
// decompression and, for HTML, the policy with the host's injected-script hashes added.
std::optional<InterfaceResponse> serve_interface_path(std::string_view url_path,
                                                      const std::vector<std::string>& injected_script_hashes);

std::string mime_type_for(std::string_view path);

// "'sha256-<base64 digest>'" of a script text, the form the policy takes.
std::string script_hash_source(std::string_view script);

}  // namespace velmor
