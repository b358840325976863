/*
 * Splits path text into its last component and extension, and reads whole regular files into a
 * string. The extension is taken from the last component, so a dot in a directory name never
 * counts.
 */
#include "assets/image_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "user_files/user_files.h"
#include "vault/file_io.h"

namespace velmor {

std::optional<std::string> final_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

std::optional<std::string> path_extension(std::string_view path) {
  auto name = final_component(path);
  if (!name) return std::nullopt;
  auto dot = name->rfind('.');
  // A leading dot marks a hidden name, so ".png" has no extension, while "a." has an empty one
  // rather than none.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

int read_regular_file(const fs::path& path, std::string& out, bool* failed_opening) {
  if (failed_opening) *failed_opening = true;
  UniqueFd fd;
  struct stat st;
  if (auto error = open_regular_file(path, FinalLink::Follow, fd, &st)) {
    // A directory or a pipe was opened and found to be no file to read.
    const bool opened = error == std::errc::is_a_directory || error == UserFileError::NotRegularFile;
    if (failed_opening) *failed_opening = !opened;
    // Only system errors carry an errno value; a code of another category becomes EINVAL.
    return error.category() == std::system_category() ? error.value() : EINVAL;
  }
  if (failed_opening) *failed_opening = false;
  out.clear();
  // The size is only a hint: reading goes on until end of file, so a file that grows meanwhile is
  // still read to its end.
  out.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The caller's string keeps the bytes read before the error.
      return errno;
    }
    if (n == 0) return 0;
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace velmor
