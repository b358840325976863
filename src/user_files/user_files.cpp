/*
 * Opens and reads regular files, reporting each failure as a std::error_code. Refusals specific to
 * this code have their own category, and the rest carry errno values in the system category.
 * Reading goes through the same open, so both apply the same checks.
 */
#include "user_files/user_files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "shell/file_system.h"

namespace velmor {

namespace {

struct UserFileCategory final : std::error_category {
  const char* name() const noexcept override { return "velmor.user_file"; }
  std::string message(int value) const override {
    switch (static_cast<UserFileError>(value)) {
      case UserFileError::NotRegularFile:
        return "Not a regular file";
      case UserFileError::SymbolicLink:
        return "A symbolic link, which is not followed";
    }
    return "Unknown file error";
  }
};

// Error categories are compared by address, so every code must refer to this one instance.
const UserFileCategory& user_file_category() {
  static const UserFileCategory category;
  return category;
}

std::error_code system_error(int err) { return std::error_code(err, std::system_category()); }

}  // namespace

std::error_code make_error_code(UserFileError error) { return {static_cast<int>(error), user_file_category()}; }

std::error_code open_regular_file(const fs::path& path, FinalLink link, UniqueFd& out, struct stat* st) {
  // The system calls stop at the first NUL, so a path with one inside would name a different file.
  if (path.native().find('\0') != std::string::npos) return system_error(EINVAL);
  struct stat local;
  int fd = -1;
  if (int err = open_for_reading(path, link == FinalLink::Refuse ? O_NOFOLLOW : 0, fd, st ? *st : local)) {
    struct stat own;
    // ELOOP can also come from a chain of links among the parent folders, so lstat confirms that
    // the last component itself is a link.
    if (err == ELOOP && link == FinalLink::Refuse && ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode))
      return UserFileError::SymbolicLink;
    if (err == kNotRegularFile) return UserFileError::NotRegularFile;
    return system_error(err);
  }
  // Reads of a regular file never block; the flag only mattered for the open.
  int current = ::fcntl(fd, F_GETFL);
  if (current >= 0) ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
  out = UniqueFd(fd);
  return {};
}

std::error_code read_regular_file_at_most(const fs::path& path, FinalLink link, std::size_t limit, std::string& out) {
  UniqueFd fd;
  struct stat st;
  if (auto error = open_regular_file(path, link, fd, &st)) return error;
  out.clear();
  // The size is only a hint for the reservation, capped by `limit`; the loop below reads until the
  // end of the file or the limit, even if the size has changed.
  if (st.st_size > 0) out.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit));
  char chunk[1 << 16];
  while (out.size() < limit) {
    // Never asks for more than is still allowed: with a limit of 100000, a full first chunk of
    // 65536 leaves at most 34464 for the next.
    ssize_t n = ::read(fd.get(), chunk, std::min(sizeof chunk, limit - out.size()));
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is tried again.
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace velmor
