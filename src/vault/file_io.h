#pragma once
// Thin wrappers over the system calls the storage layer uses, answering errno values so that
// error texts stay the system's own.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velmor {

namespace fs = std::filesystem;

inline std::error_code errno_code(int err) { return std::error_code(err, std::system_category()); }

// Closes its descriptor when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over; this one then owns nothing.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// 0, or the errno of the failing step.
int read_file_bytes(const fs::path& path, std::string& out);
int write_all(int fd, std::string_view bytes);
// The flush to the storage device, repeated while a signal interrupts it.
int sync_fd(int fd);

// One standard-error line, written in one piece so concurrent lines do not interleave.
void log_line(std::string_view line);

}  // namespace velmor
