/*
 * Serves the interface's files from a compressed table built into the program. A URL path is
 * normalized, looked up with fallbacks, decompressed and given a MIME type from the name of the
 * file found. HTML responses also carry a content security policy that lists the hashes of the
 * scripts allowed to run inline.
 */
#include "config/embedded_assets.h"

#include <brotli/decode.h>
#include <sodium.h>

#include "config/app_config.h"

namespace velmor {

namespace {

const EmbeddedAsset* find_asset(std::string_view path) {
  for (const auto& asset : embedded_assets())
    if (asset.path == path) return &asset;
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> input) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[1 << 16];
  const std::uint8_t* next_in = input.data();
  std::size_t avail_in = input.size();
  BrotliDecoderResult result;
  // Each pass yields up to 64 KiB, and the decoder advances the input pointers itself, so 150,000
  // bytes take three passes or more.
  do {
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), buffer, next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // All input was supplied at the start, so a request for more means a truncated stream and counts
  // as failure, like corrupt data; partial output is discarded.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace

std::string mime_type_for(std::string_view path) {
  // Matching is case-sensitive and takes what follows the last dot anywhere in the path:
  // "/v1.2/file" gives "2/file" and falls through to the generic type.
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json" || ext == "map") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "txt" || ext == "aff" || ext == "dic") return "text/plain";
  if (ext == "wasm") return "application/wasm";
  return "application/octet-stream";
}

std::string script_hash_source(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  // The size includes the terminating NUL: 32 digest bytes become 44 characters and one NUL. The
  // quotes in the result are part of the policy syntax.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

std::optional<InterfaceResponse> serve_interface_path(std::string_view url_path,
                                                      const std::vector<std::string>& injected_script_hashes) {
  std::string path(url_path);
  // One trailing slash is dropped: "/" becomes empty and then "/index.html", while "settings/"
  // ends up as "/settings".
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/index.html";
  if (path[0] != '/') path.insert(path.begin(), '/');

  const EmbeddedAsset* asset = find_asset(path);
  // The first hit wins. The last fallback answers unknown paths with the main page, so a missing
  // script also comes back as HTML.
  for (const std::string& fallback : {path + ".html", path + "/index.html", std::string("/index.html")}) {
    if (asset) break;
    asset = find_asset(fallback);
  }
  if (!asset) return std::nullopt;
  auto body = decompress(asset->brotli);
  if (!body) return std::nullopt;

  InterfaceResponse response;
  response.path = std::string(asset->path);
  // Taken from the file found, not the path requested, so a fallback page is typed as HTML and
  // gets its policy.
  response.mime = mime_type_for(asset->path);
  response.body = std::move(*body);
  if (response.mime == "text/html") {
    std::vector<std::string> hashes = injected_script_hashes;
    // Without these hashes, "script-src 'self'" would block the page's own inline scripts.
    for (auto h : asset->inline_script_hashes) hashes.emplace_back(h);
    response.content_security_policy = content_security_policy(hashes);
  }
  return response;
}

}  // namespace velmor
