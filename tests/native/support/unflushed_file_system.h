#pragma once
// The system's calls with every flush to the storage device answered at once: for tests that
// look at what the files hold while the program runs, never at what a power cut would leave.
// On a disk that flushes slowly (and discards the blocks of every flushed file deleted later)
// the flushes, not the work under test, would take most of such a test's time.
#include <fcntl.h>

#include <cerrno>

#include "shell/file_system.h"

namespace velmor::testing {

class UnflushedFileSystem final : public FileSystem {
 public:
  int open(const fs::path& path, int flags, mode_t mode, int& fd) override { return system().open(path, flags, mode, fd); }
  int write_all(int fd, std::string_view bytes) override { return system().write_all(fd, bytes); }
  // A descriptor that is not open still fails, as the system's flush would.
  int sync(int fd) override { return ::fcntl(fd, F_GETFD) == -1 ? errno : 0; }
  int rename(const fs::path& from, const fs::path& to) override { return system().rename(from, to); }
  int rename_noreplace(const fs::path& from, const fs::path& to) override { return system().rename_noreplace(from, to); }
  int remove_file(const fs::path& path) override { return system().remove_file(path); }
  int remove_dir(const fs::path& path) override { return system().remove_dir(path); }
  int remove_tree(const fs::path& path) override { return system().remove_tree(path); }
  int make_dir(const fs::path& path, mode_t mode) override { return system().make_dir(path, mode); }
  int stat(const fs::path& path, struct stat& st) override { return system().stat(path, st); }
  int lstat(const fs::path& path, struct stat& st) override { return system().lstat(path, st); }
  DirListing list_dir(const fs::path& dir) override { return system().list_dir(dir); }
  int read_file(const fs::path& path, std::string& bytes) override { return system().read_file(path, bytes); }
  int read_file_into(const fs::path& path, std::string& buffer, std::size_t spare, std::size_t& length) override {
    return system().read_file_into(path, buffer, spare, length);
  }

 private:
  static FileSystem& system() { return system_file_system(); }
};

// Puts an UnflushedFileSystem in place for the scope; set it before any command runs.
class ScopedUnflushedFiles {
 public:
  ScopedUnflushedFiles() { set_file_system_for_testing(&files_); }
  ~ScopedUnflushedFiles() { set_file_system_for_testing(nullptr); }
  ScopedUnflushedFiles(const ScopedUnflushedFiles&) = delete;
  ScopedUnflushedFiles& operator=(const ScopedUnflushedFiles&) = delete;

 private:
  UnflushedFileSystem files_;
};

}  // namespace velmor::testing
