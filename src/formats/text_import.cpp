#include "formats/text_import.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json/utf8.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

// Reads up to `limit` bytes; a file that ends before is read whole. 0 or the errno.
int read_at_most(const std::string& path, std::size_t limit, std::string& out) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  out.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    ssize_t n = ::read(fd.get(), out.data() + filled, limit - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return 0;
}

}  // namespace

Result<std::string> read_import_text_file(const std::string& path) {
  struct stat st;
  // A NUL would end the path early at the C library and name another file.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return app_error("NotFound", "File not found");
  // One byte past the limit is enough to know a file is too large, however large it is.
  std::string bytes;
  if (int err = read_at_most(path, kImportTextFileLimit + 1, bytes)) return io_error("Read file", errno_code(err));
  if (bytes.size() > kImportTextFileLimit) return app_error("InvalidFormat", "File too large");
  if (!is_valid_utf8(bytes)) return app_error("InvalidFormat", "File is not UTF-8");
  std::size_t start = 0;
  while (bytes.compare(start, 3, "\xEF\xBB\xBF") == 0) start += 3;
  if (start > 0) bytes.erase(0, start);
  return bytes;
}

}  // namespace velmor
