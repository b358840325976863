/*
 * Owns file descriptors and passes reads, writes and flushes to the shared file system object,
 * handing its errno-style result back unchanged.
 */
#include "vault/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/file_system.h"

namespace velmor {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int read_file_bytes(const fs::path& path, std::string& out) { return file_system().read_file(path, out); }

int write_all(int fd, std::string_view bytes) { return file_system().write_all(fd, bytes); }

int sync_fd(int fd) { return file_system().sync(fd); }

void log_line(std::string_view line) {
  std::string text(line);
  // The newline joins the copy so that one fwrite carries the whole line.
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace velmor
