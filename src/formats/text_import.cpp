#include "formats/text_import.h"

#include <sys/stat.h>

#include "json/utf8.h"
#include "user_files/user_files.h"

namespace velmor {

Result<std::string> read_import_text_file(const std::string& path) {
  struct stat st;
  // A NUL would end the path early at the C library and name another file.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return app_error("NotFound", "File not found");
  // One byte past the limit is enough to know a file is too large, however large it is. Opened
  // without blocking and only as a regular file: a named pipe would hold the thread until
  // something wrote to it.
  std::string bytes;
  if (auto error = read_regular_file_at_most(path, FinalLink::Follow, kImportTextFileLimit + 1, bytes))
    return io_error("Read file", error);
  if (bytes.size() > kImportTextFileLimit) return app_error("InvalidFormat", "File too large");
  if (!is_valid_utf8(bytes)) return app_error("InvalidFormat", "File is not UTF-8");
  std::size_t start = 0;
  while (bytes.compare(start, 3, "\xEF\xBB\xBF") == 0) start += 3;
  if (start > 0) bytes.erase(0, start);
  return bytes;
}

}  // namespace velmor
