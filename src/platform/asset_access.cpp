#include "platform/asset_access.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/asset_scope.h"
#include "config/embedded_assets.h"
#include "host_ops/percent_decoding.h"
#include "shell/fs_util.h"

namespace velmor::platform {

namespace {

std::optional<std::string> real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

enum class Opened { File, NotThere, NotRegular };

// Opens the file at the canonical path, and only that file: a component swapped for a link
// after the check is caught by comparing what was opened with what was checked. Nothing that is
// not a regular file is opened at all (a FIFO would wait for a writer, a device never ends).
Opened open_checked_file(const std::string& canonical, UniqueFd& file, std::int64_t& length) {
  struct stat st;
  if (::lstat(canonical.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return Opened::NotThere;
  if (!S_ISREG(st.st_mode)) return Opened::NotRegular;
  UniqueFd fd(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return Opened::NotThere;
  if (::fstat(fd.get(), &st) != 0) return Opened::NotThere;
  if (!S_ISREG(st.st_mode)) return Opened::NotRegular;
  char link[PATH_MAX];
  std::string proc = fmt::format("/proc/self/fd/{}", fd.get());
  ssize_t n = ::readlink(proc.c_str(), link, sizeof link);
  if (n >= 0 && n < static_cast<ssize_t>(sizeof link) && std::string_view(link, static_cast<std::size_t>(n)) != canonical)
    return Opened::NotThere;
  // Reads are blocking from here on; a regular file never makes them wait long.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  length = static_cast<std::int64_t>(st.st_size);
  file = std::move(fd);
  return Opened::File;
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

AssetAnswer answer_asset_request(std::string_view uri) {
  AssetAnswer answer;
  auto path = asset_path_from_uri(uri);
  if (!path) {
    answer.status = 400;
    return answer;
  }
  auto canonical = real_path(*path);
  if (!canonical) return answer;  // 404
  if (!asset_scope_allows(*canonical)) {
    answer.status = 403;
    answer.log_line = fmt::format("[asset] refused a path outside the asset scope: {}", lossy_utf8(*path));
    if (*canonical != *path) answer.log_line += fmt::format(" (resolves to {})", lossy_utf8(*canonical));
    return answer;
  }
  switch (open_checked_file(*canonical, answer.file, answer.length)) {
    case Opened::NotThere:
      return answer;  // 404
    case Opened::NotRegular:
      answer.status = 403;
      answer.log_line = fmt::format("[asset] refused a path that is not a regular file: {}", lossy_utf8(*path));
      return answer;
    case Opened::File:
      break;
  }
  answer.status = 200;
  answer.mime = mime_type_for(*canonical);
  return answer;
}

}  // namespace velmor::platform
