/*
 * Carries out file operations on the system and gives every outcome as a returned number, so
 * callers need not read errno. file_system() picks the target of each call: the replacement a test
 * has stored, or else the one shared system instance. The fault-injecting class sits on top of
 * another implementation; each of its operations first asks next() whether this call is the one to
 * fail, and otherwise passes its arguments down unchanged. Whole-file reads meet in
 * read_file_into, which opens through open_for_reading and so refuses anything but a regular file.
 */
#include "shell/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace velmor {

namespace {

// True only when the flag was set and is now cleared. A second EAGAIN on the same descriptor
// therefore gets false, and the read loop reports the error instead of retrying for ever.
bool clear_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

class SystemFileSystem final : public FileSystem {
 public:
  int open(const fs::path& path, int flags, mode_t mode, int& fd) override {
    fd = ::open(path.c_str(), flags, mode);
    return fd < 0 ? errno : 0;
  }

  // write(2) may accept fewer bytes than offered, so the pointer and the remainder move by what it
  // took: of 10 bytes with 4 accepted, the next call offers 6 from offset 4. Empty input returns 0
  // without a system call.
  int write_all(int fd, std::string_view bytes) override {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return 0;
  }

  int sync(int fd) override {
    while (::fsync(fd) != 0)
      if (errno != EINTR) return errno;
    return 0;
  }

  int rename(const fs::path& from, const fs::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int rename_noreplace(const fs::path& from, const fs::path& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    // Only these three errors can mean that the flag is not supported here. Any other, EEXIST
    // included, is the final answer.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    // File systems without the no-replace rename: a hard link fails on an existing target just
    // as atomically.
    if (::link(from.c_str(), to.c_str()) == 0) {
      // After the link both names lead to the same file, so removing the old name completes the
      // move. If that fails, the new name is taken back, and the errno is saved first because the
      // second unlink may overwrite it.
      if (::unlink(from.c_str()) == 0) return 0;
      err = errno;
      ::unlink(to.c_str());
      return err;
    }
    err = errno;
    if (err == EEXIST) return EEXIST;
    if (err != EPERM && err != ENOTSUP && err != ENOSYS) return err;
    // Neither is supported (some network and FAT file systems): check, then rename.
    struct stat st;
    // lstat looks at the entry itself, so a dangling link at the target counts as taken; stat
    // would report it as missing.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int remove_file(const fs::path& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  int remove_dir(const fs::path& path) override { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

  int remove_tree(const fs::path& path) override {
    std::error_code ec;
    // A path that does not exist is no error for remove_all, so this answers 0 where remove_file
    // would answer ENOENT.
    fs::remove_all(path, ec);
    return ec ? ec.value() : 0;
  }

  int make_dir(const fs::path& path, mode_t mode) override { return ::mkdir(path.c_str(), mode) == 0 ? 0 : errno; }

  int stat(const fs::path& path, struct stat& st) override { return ::stat(path.c_str(), &st) == 0 ? 0 : errno; }

  int lstat(const fs::path& path, struct stat& st) override { return ::lstat(path.c_str(), &st) == 0 ? 0 : errno; }

  DirListing list_dir(const fs::path& dir) override {
    DirListing listing;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
      listing.open_error = errno;
      return listing;
    }
    for (;;) {
      // readdir returns null both at the end and on failure and leaves errno alone at the end, so
      // only a value cleared beforehand tells the two apart.
      errno = 0;
      dirent* entry = ::readdir(d);
      if (!entry) {
        listing.read_error = errno;
        break;
      }
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      listing.names.emplace_back(entry->d_name);
    }
    ::closedir(d);
    return listing;
  }

  int read_file(const fs::path& path, std::string& out) override {
    std::size_t length = 0;
    const int err = read_file_into(path, out, 0, length);
    // Cuts off the padding the read left behind. After a failed read the string keeps the bytes
    // that arrived before it, and after a failed open it is empty.
    out.resize(length);
    return err;
  }

  int read_file_into(const fs::path& path, std::string& buffer, std::size_t spare, std::size_t& length) override {
    length = 0;
    int fd = -1;
    struct stat st;
    if (int err = open_for_reading(path, 0, fd, st)) return err;
    // Some files report size 0 yet have content, as under /proc. The early stop below then never
    // applies, and reading goes on until read returns 0.
    const std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    // Straight into the buffer, with a byte to spare: a read that comes back short with all the
    // bytes the file had when opened has met its end, so one read usually does.
    const std::size_t wanted = std::max<std::size_t>(expected + 1, 4096) + spare;
    // Only the bytes the buffer grows by are zeroed before the read fills them.
    if (buffer.size() < wanted) buffer.resize(wanted);
    int err = 0;
    for (;;) {
      // Keeps the request above zero bytes, since a zero-byte read returns 0 and would pass for
      // the end of the file. With 64 spare bytes, a full buffer of 4160 grows to 8320 and the next
      // read asks for 4160.
      if (length + spare == buffer.size()) buffer.resize(buffer.size() * 2);
      const std::size_t asked = buffer.size() - spare - length;
      ssize_t n = ::read(fd, buffer.data() + length, asked);
      if (n < 0) {
        if (errno == EINTR) continue;
        // A regular file does not heed the flag the open needed; a file system that does is
        // read waiting, as any other file is.
        if (errno == EAGAIN && clear_nonblocking(fd)) continue;
        err = errno;
        break;
      }
      if (n == 0) break;
      length += static_cast<std::size_t>(n);
      // Both conditions are needed. A 10000-byte file is asked for 10001 bytes, and an answer of
      // 10000 ends the loop; a file that has grown since it was opened fills the request or passes
      // the expected size, so reading continues.
      if (length == expected && static_cast<std::size_t>(n) < asked) break;
    }
    ::close(fd);
    return err;
  }
};

// Null stands for the system. The pointer is not owned, so a replacement must stay alive until it
// is taken out again.
std::atomic<FileSystem*> g_replacement{nullptr};

}  // namespace

FileSystem& system_file_system() {
  static SystemFileSystem* instance = new SystemFileSystem();  // never destroyed: used by detached threads
  return *instance;
}

FileSystem& file_system() {
  // Pairs with the release store in the setter: a thread that sees the new pointer also sees the
  // object fully built.
  FileSystem* replacement = g_replacement.load(std::memory_order_acquire);
  return replacement ? *replacement : system_file_system();
}

void set_file_system_for_testing(FileSystem* replacement) { g_replacement.store(replacement, std::memory_order_release); }

// Asks the system directly instead of going through file_system(). The kind is checked on the open
// descriptor, so it describes the very file that will be read, even if the path has been changed
// since.
int open_for_reading(const fs::path& path, int extra_flags, int& fd, struct stat& st) {
  // O_NOCTTY keeps a terminal found at the path from becoming the controlling terminal, and
  // O_CLOEXEC keeps the descriptor out of programs started later.
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extra_flags);
  if (fd < 0) return errno;
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = kNotRegularFile;
  if (err != 0) {
    ::close(fd);
    // A refused file leaves no descriptor behind, so the caller closes one only after an answer of
    // 0.
    fd = -1;
  }
  return err;
}

int open_file(const fs::path& path, int flags, mode_t mode) {
  int fd = -1;
  if (int err = file_system().open(path, flags, mode, fd)) {
    // The seam reports by return value and a replacement need not touch errno, so it is set here
    // for callers used to open(2).
    errno = err;
    return -1;
  }
  return fd;
}

// Counting starts afresh, so the number is relative to this call: after arm(3, ENOSPC) the third
// operation from now fails, and the fourth goes through again.
void FaultyFileSystem::arm(std::size_t nth_call, int error, Mode mode) {
  std::lock_guard lock(mutex_);
  calls_.store(0);
  nth_ = nth_call;
  error_ = error;
  mode_ = mode;
  fired_.clear();
}

bool FaultyFileSystem::fired() const {
  std::lock_guard lock(mutex_);
  return !fired_.empty();
}

std::string FaultyFileSystem::fired_operation() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

int FaultyFileSystem::next(const char* operation) {
  // fetch_add returns the count before this call, hence the 1 added. Concurrent callers each get
  // their own number, so no two of them match the armed one.
  std::size_t n = calls_.fetch_add(1) + 1;
  std::lock_guard lock(mutex_);
  if (nth_ == 0 || n != nth_) return 0;
  fired_ = operation;
  errno = error_;
  return error_;
}

int FaultyFileSystem::open(const fs::path& path, int flags, mode_t mode, int& fd) {
  if (int err = next("open")) {
    fd = -1;
    return err;
  }
  return below_.open(path, flags, mode, fd);
}

int FaultyFileSystem::write_all(int fd, std::string_view bytes) {
  if (int err = next("write")) {
    // Half is rounded down, so 5 bytes leave 2 in the file. This write goes to the layer below and
    // is not counted, and its own result is dropped in favour of the armed error.
    if (mode_ == Mode::WriteShortThenFail) (void)below_.write_all(fd, bytes.substr(0, bytes.size() / 2));
    return err;
  }
  return below_.write_all(fd, bytes);
}

int FaultyFileSystem::sync(int fd) {
  if (int err = next("sync")) return err;
  return below_.sync(fd);
}

int FaultyFileSystem::rename(const fs::path& from, const fs::path& to) {
  if (int err = next("rename")) return err;
  return below_.rename(from, to);
}

int FaultyFileSystem::rename_noreplace(const fs::path& from, const fs::path& to) {
  if (int err = next("rename_noreplace")) return err;
  return below_.rename_noreplace(from, to);
}

int FaultyFileSystem::remove_file(const fs::path& path) {
  if (int err = next("remove_file")) return err;
  return below_.remove_file(path);
}

int FaultyFileSystem::remove_dir(const fs::path& path) {
  if (int err = next("remove_dir")) return err;
  return below_.remove_dir(path);
}

int FaultyFileSystem::remove_tree(const fs::path& path) {
  if (int err = next("remove_tree")) return err;
  return below_.remove_tree(path);
}

int FaultyFileSystem::make_dir(const fs::path& path, mode_t mode) {
  if (int err = next("make_dir")) return err;
  return below_.make_dir(path, mode);
}

int FaultyFileSystem::stat(const fs::path& path, struct stat& st) {
  if (int err = next("stat")) return err;
  return below_.stat(path, st);
}

int FaultyFileSystem::lstat(const fs::path& path, struct stat& st) {
  if (int err = next("lstat")) return err;
  return below_.lstat(path, st);
}

DirListing FaultyFileSystem::list_dir(const fs::path& dir) {
  // The fault appears as a directory that could not be opened, so a mid-listing read error is not
  // what this simulates.
  if (int err = next("list_dir")) return DirListing{err, 0, {}};
  return below_.list_dir(dir);
}

// Lets an implementation supply read_file alone, at the price of a second copy in memory. On
// failure, the bytes read_file did deliver are still copied and counted in the length.
int FileSystem::read_file_into(const fs::path& path, std::string& buffer, std::size_t spare, std::size_t& length) {
  std::string bytes;
  const int err = read_file(path, bytes);
  length = bytes.size();
  if (buffer.size() < length + spare) buffer.resize(length + spare);
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return err;
}

// Passed down as it is so that the layer below can fill the buffer directly; the inherited default
// would go through read_file and copy. It is recorded under the name "read_file".
int FaultyFileSystem::read_file_into(const fs::path& path, std::string& buffer, std::size_t spare,
                                     std::size_t& length) {
  if (int err = next("read_file")) {
    // The buffer may still hold an earlier file, so a zero length tells the caller that none of it
    // belongs to this one.
    length = 0;
    return err;
  }
  return below_.read_file_into(path, buffer, spare, length);
}

int FaultyFileSystem::read_file(const fs::path& path, std::string& bytes) {
  if (int err = next("read_file")) return err;
  return below_.read_file(path, bytes);
}

}  // namespace velmor
