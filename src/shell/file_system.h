#pragma once
// The file-system calls of the vault, order, version, asset and sync code, behind one seam so
// that tests can make any single call fail. Every call answers 0 or the errno of its failure,
// so error texts stay the system's own. Tests swap in a fault-injecting implementation, or the
// recording one of tests/native/support, with which they check that every rename into place is
// followed by its directory's flush.
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

namespace fs = std::filesystem;

// The names in a directory, without "." and "..", in the system's order.
struct DirListing {
  int open_error = 0;  // the directory could not be opened; no names
  int read_error = 0;  // reading an entry failed; `names` holds those read before it
  std::vector<std::string> names;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // open(2); on success `fd` holds the new descriptor.
  virtual int open(const fs::path& path, int flags, mode_t mode, int& fd) = 0;
  // Writes every byte, going on after short writes and signals.
  virtual int write_all(int fd, std::string_view bytes) = 0;
  // The flush to the storage device, repeated while a signal interrupts it.
  virtual int sync(int fd) = 0;
  // Replaces whatever is at `to`.
  virtual int rename(const fs::path& from, const fs::path& to) = 0;
  // EEXIST when something is at `to` already; never replaces it.
  virtual int rename_noreplace(const fs::path& from, const fs::path& to) = 0;
  // One entry that is not a directory (a link itself, never its target).
  virtual int remove_file(const fs::path& path) = 0;
  // An empty directory.
  virtual int remove_dir(const fs::path& path) = 0;
  // A directory with everything below it, following no link.
  virtual int remove_tree(const fs::path& path) = 0;
  virtual int make_dir(const fs::path& path, mode_t mode) = 0;
  virtual int stat(const fs::path& path, struct stat& st) = 0;
  virtual int lstat(const fs::path& path, struct stat& st) = 0;
  virtual DirListing list_dir(const fs::path& dir) = 0;
  // The whole file, opened as `open_for_reading` opens it: never a pipe, socket or device.
  virtual int read_file(const fs::path& path, std::string& bytes) = 0;
  // The whole file at the start of `buffer`, `length` bytes, with at least `spare` bytes of
  // the buffer after them. The buffer only grows: a buffer reused file after file is neither
  // shrunk nor cleared, and what lies past the file's bytes is whatever was there. Counts as a
  // read_file; by default it goes through read_file.
  virtual int read_file_into(const fs::path& path, std::string& buffer, std::size_t spare, std::size_t& length);
};

// The seam every caller goes through: the system unless a test has put another in place.
FileSystem& file_system();
FileSystem& system_file_system();
// nullptr puts the system back. Set only while no command runs.
void set_file_system_for_testing(FileSystem* replacement);

// The calls of `below` (the system's by default), with one of them (the Nth, counted from 1 over
// every call) failing with a chosen errno. A failing write may first write half its bytes, as a
// disk that fills up does.
class FaultyFileSystem final : public FileSystem {
 public:
  enum class Mode { Fail, WriteShortThenFail };

  explicit FaultyFileSystem(FileSystem& below = system_file_system()) : below_(below) {}

  // 0 fails nothing and only counts.
  void arm(std::size_t nth_call, int error, Mode mode = Mode::Fail);
  std::size_t calls() const { return calls_.load(); }
  // Whether the armed call was reached, and what it was ("rename", "write", …).
  bool fired() const;
  std::string fired_operation() const;

  int open(const fs::path& path, int flags, mode_t mode, int& fd) override;
  int write_all(int fd, std::string_view bytes) override;
  int sync(int fd) override;
  int rename(const fs::path& from, const fs::path& to) override;
  int rename_noreplace(const fs::path& from, const fs::path& to) override;
  int remove_file(const fs::path& path) override;
  int remove_dir(const fs::path& path) override;
  int remove_tree(const fs::path& path) override;
  int make_dir(const fs::path& path, mode_t mode) override;
  int stat(const fs::path& path, struct stat& st) override;
  int lstat(const fs::path& path, struct stat& st) override;
  DirListing list_dir(const fs::path& dir) override;
  int read_file(const fs::path& path, std::string& bytes) override;
  int read_file_into(const fs::path& path, std::string& buffer, std::size_t spare, std::size_t& length) override;

 private:
  // The errno to fail this call with, or 0 to let it through.
  int next(const char* operation);

  FileSystem& below_;
  std::atomic<std::size_t> calls_{0};
  std::size_t nth_ = 0;
  int error_ = 0;
  Mode mode_ = Mode::Fail;
  mutable std::mutex mutex_;
  std::string fired_;
};

// The answer of a read that found a named pipe, a socket or a device where a file was expected.
// No errno value of the system has this meaning; `os_error_text` words it "Not a regular file".
inline constexpr int kNotRegularFile = 0x10000;

// Opens `path` for reading without ever waiting, and only when it is a regular file: a named
// pipe's open would wait for a writer (for good, on the thread that asked), and a pipe or
// device may never end. O_NONBLOCK for the open, then the opened file's kind: a directory
// answers EISDIR, any other kind kNotRegularFile. `extra_flags` are added (O_NOFOLLOW where a
// link is refused). On success `fd` owns the descriptor and `st` holds the file's status.
// 0 or the errno. The one way the program opens a file to read it.
int open_for_reading(const fs::path& path, int extra_flags, int& fd, struct stat& st);

// Opens `path`, answering the descriptor or -1 with errno set, through the seam.
int open_file(const fs::path& path, int flags, mode_t mode = 0);

// Whether stat() through the seam answers for the path (links followed).
inline bool has_metadata(const fs::path& path) {
  struct stat st;
  return file_system().stat(path, st) == 0;
}

}  // namespace velmor
