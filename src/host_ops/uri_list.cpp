/*
 * Turns dropped text into local paths by cutting the list at newlines, trimming each line and
 * passing what is left through one check of scheme, host and path. A line that fails any step is
 * skipped without an error, so an empty result can also mean that nothing qualified.
 */
#include "host_ops/uri_list.h"

#include <optional>

#include "host_ops/percent_decoding.h"

namespace velmor {

namespace {

// A file's name holds no NUL byte, written as is or encoded.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::optional<std::string> out = percent_decode(text);
  if (out && out->find('\0') != std::string::npos) return std::nullopt;
  return out;
}

bool starts_with_file_scheme(std::string_view uri) {
  // The length test comes first because the code below reads indexes 0 to 4. Setting bit 0x20
  // lower-cases a letter, so "FILE:" passes too.
  if (uri.size() < 5) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if ((uri[i] | 0x20) != "file"[i]) return false;
  return uri[4] == ':';
}

std::optional<std::string> file_path_of(std::string_view uri) {
  if (!starts_with_file_scheme(uri)) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  // A query or fragment is no part of a file's name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  // Decoding comes after the cut, so an encoded "%3F" stays in the name as "?".
  return percent_decoded(rest);
}

}  // namespace

std::vector<std::string> file_paths_of_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (auto path = file_path_of(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace velmor
