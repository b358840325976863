/*
 * Builds directory creation, two ways of writing a file and the making of printable text on top of
 * the file-system seam. The writers differ in what a crash can leave: one truncates the target and
 * writes in place, the other prepares a locked temporary and renames it over the target. Locks and
 * closes go straight to the system, the other file operations through file_system().
 */
#include "shell/fs_util.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include "shell/file_system.h"

namespace velmor {

namespace {

bool directory_exists(const fs::path& dir) {
  struct stat st;
  return file_system().stat(dir, st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Tries the deepest directory first and climbs only on ENOENT. With only "a" present, "a/b/c"
// fails, "a/b" is created by the recursive call, and "a/b/c" is then tried again.
int create_dir_all(const fs::path& dir) {
  // The parent of a one-part relative path is empty and stands for the current directory, which
  // ends the climb.
  if (dir.empty()) return 0;
  FileSystem& files = file_system();
  int err = files.make_dir(dir, 0777);
  if (err == 0) return 0;
  if (err == EEXIST) return directory_exists(dir) ? 0 : EEXIST;
  if (err != ENOENT) return err;
  fs::path parent = dir.parent_path();
  // The root is its own parent, so without this check the recursion would not end.
  if (parent == dir) return err;
  if (int parent_err = create_dir_all(parent); parent_err != 0) return parent_err;
  err = files.make_dir(dir, 0777);
  // Someone else may have created the directory between the two attempts, which is as good as
  // having made it here.
  if (err == 0 || (err == EEXIST && directory_exists(dir))) return 0;
  return err;
}

int write_file_direct(const fs::path& file, std::string_view bytes) {
  FileSystem& files = file_system();
  int fd = -1;
  // A named pipe in the file's place would hold the open until something reads it.
  if (int err = files.open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666, fd)) return err;
  int err = files.write_all(fd, bytes);
  // close can be the first to report a failed write, but an earlier error takes precedence.
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

int replace_file_whole(const fs::path& file, std::string_view bytes) {
  FileSystem& files = file_system();
  uuid_t raw;
  uuid_generate_random(raw);
  char suffix[37];
  uuid_unparse_lower(raw, suffix);
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const std::string prefix = file.filename().native() + ".tmp-";
  // A temporary a killed writer left: no live writer holds it locked.
  for (const std::string& name : files.list_dir(dir).names) {
    if (!name.starts_with(prefix)) continue;
    int stale = -1;
    if (files.open(dir / name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, stale) != 0) continue;
    // The lock is tried without waiting. Getting it shows that no running writer holds the file,
    // and closing the descriptor releases it.
    if (::flock(stale, LOCK_EX | LOCK_NB) == 0) (void)files.remove_file(dir / name);
    ::close(stale);
  }
  const fs::path temp = dir / (prefix + suffix);
  int fd = -1;
  if (int err = files.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666, fd)) return err;
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  int err = files.write_all(fd, bytes);
  // The flush must come before the rename, or a crash could leave the new name on bytes that never
  // reached the disk.
  if (err == 0) err = files.sync(fd);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) err = files.rename(temp, file);
  if (err != 0) {
    (void)files.remove_file(temp);
    return err;
  }
  int dir_fd = -1;
  // The new file is already in place, so a failure to open or flush the folder does not change the
  // answer.
  if (files.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, dir_fd) == 0) {
    (void)files.sync(dir_fd);
    ::close(dir_fd);
  }
  return 0;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0, n = s.size();
  static const char kReplacement[] = "\xEF\xBF\xBD";
  while (i < n) {
    unsigned char c = b[i];
    std::size_t len = 0;
    // Limits for the second byte only. The narrower ones shut out overlong forms (E0, F0),
    // surrogates (ED) and values above U+10FFFF (F4).
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    if (len == 0) { out += kReplacement; ++i; continue; }
    // Consume the longest valid prefix; a broken sequence becomes one replacement character.
    std::size_t j = 1;
    for (; j < len && i + j < n; ++j) {
      unsigned char cc = b[i + j];
      unsigned l = (j == 1) ? lo : 0x80, h = (j == 1) ? hi : 0xBF;
      if (cc < l || cc > h) break;
    }
    if (j == len) out.append(s.substr(i, len));
    else out += kReplacement;
    // Skips only the bytes that fitted: E2 82 41 gives one replacement character, and 41 is then
    // read afresh as "A".
    i += j;
  }
  return out;
}

std::string lossy_path_text(const fs::path& path) { return lossy_utf8(path.native()); }

}  // namespace velmor
