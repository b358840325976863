#include "platform/asset_access.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/app_config.h"
#include "config/embedded_assets.h"
#include "shell/fs_util.h"

namespace velmor::platform {

namespace {

std::mutex roots_mutex;
std::vector<std::string> admitted_roots;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

bool allowed_below_root(std::string_view full_path, std::string_view relative_path) {
  const AppConfig& config = app_config();
  for (const auto& pattern : config.asset_scope_deny)
    if (scope_pattern_matches(pattern, full_path)) return false;
  for (const auto& pattern : config.asset_scope_allow)
    if (scope_pattern_matches(pattern, relative_path)) return true;
  return false;
}

std::optional<std::string> real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// Reads the file at the canonical path, and only that file: a component swapped for a link
// after the check is caught by comparing what was opened with what was checked.
std::optional<std::string> read_checked_file(const std::string& canonical) {
  int fd = ::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    char link[PATH_MAX];
    std::string proc = fmt::format("/proc/self/fd/{}", fd);
    ssize_t n = ::readlink(proc.c_str(), link, sizeof link);
    if (n >= 0 && n < static_cast<ssize_t>(sizeof link)) ok = std::string_view(link, n) == canonical;
  }
  std::string body;
  if (ok) {
    body.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      body.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return body;
}

}  // namespace

std::optional<std::string> asset_path_from_uri(std::string_view uri) {
  constexpr std::string_view prefix = "asset://localhost/";
  if (uri.size() < prefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != prefix[i]) return std::nullopt;
  std::string_view rest = uri.substr(prefix.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto decoded = percent_decode(rest);
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  if (decoded->empty() || decoded->front() != '/') decoded->insert(decoded->begin(), '/');
  return decoded;
}

void admit_asset_root(const fs::path& canonical_dir) {
  std::string root = canonical_dir.string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty() || root.front() != '/') return;
  std::lock_guard lock(roots_mutex);
  for (const auto& known : admitted_roots)
    if (known == root) return;
  admitted_roots.push_back(root);
}

bool asset_path_admitted(std::string_view canonical) {
  if (asset_scope_allows(canonical)) return true;
  std::lock_guard lock(roots_mutex);
  for (const auto& root : admitted_roots) {
    if (canonical.size() <= root.size() + 1 || !canonical.starts_with(root) || canonical[root.size()] != '/')
      continue;
    if (allowed_below_root(canonical, canonical.substr(root.size()))) return true;
  }
  return false;
}

AssetAnswer answer_asset_request(std::string_view uri) {
  AssetAnswer answer;
  auto path = asset_path_from_uri(uri);
  if (!path) {
    answer.status = 400;
    return answer;
  }
  auto canonical = real_path(*path);
  if (!canonical) return answer;  // 404
  if (!asset_path_admitted(*canonical)) {
    answer.status = 403;
    answer.log_line = fmt::format("[asset] refused a path outside the asset scope: {}", lossy_utf8(*path));
    if (*canonical != *path) answer.log_line += fmt::format(" (resolves to {})", lossy_utf8(*canonical));
    return answer;
  }
  auto body = read_checked_file(*canonical);
  if (!body) return answer;  // 404
  answer.status = 200;
  answer.mime = mime_type_for(*canonical);
  answer.body = std::move(*body);
  return answer;
}

}  // namespace velmor::platform
