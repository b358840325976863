/*
 * Lists the vault files a sync switch copies, copies single files, and answers questions about
 * file times and note names. Listing yields pairs of relative and absolute path, so a caller can
 * join the relative half to another root and pass both paths to the copy. A copy is built under no
 * name or a temporary one and takes the destination's name only after its bytes, mode and times
 * are set. No state is kept between calls; the set of folders to flush later belongs to the
 * caller.
 */
#include "sync/vault_files.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

// Copies the bytes of one open file into another: a clone first, then in-kernel copies, then
// plain reads and writes for file systems that support neither.
int copy_contents(int in, int out, off_t size) {
  // A clone covers the whole file in one call. Its error is dropped, since any refusal just leads
  // to the copy below.
  if (::ioctl(out, FICLONE, in) == 0) return 0;
  off_t left = size;
  bool range_ok = true;
  while (left > 0 && range_ok) {
    // The null offsets make the call use and advance both files' own positions, so each round
    // continues where the last one stopped.
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    if (n > 0) {
      left -= n;
      continue;
    }
    if (n == 0) break;  // the file shrank meanwhile
    if (errno == EINTR) continue;
    // These errors mean the call cannot serve this pair of files, so plain reads take over;
    // others, such as a full disk, end the copy.
    if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
      range_ok = false;
      break;
    }
    return errno;
  }
  if (range_ok) return 0;
  // Resumes after the bytes already copied: with size 100 and left 40, reading starts at 60, where
  // the output's own position already stands.
  if (::lseek(in, size - left, SEEK_SET) < 0) return errno;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (int err = write_all(out, std::string_view(buffer, static_cast<size_t>(n))); err != 0) return err;
  }
}

// Fills a new file from the open source: bytes, permission bits and modification time.
int fill_copy(int in, const struct stat& st, int out) {
  // The bytes go first because writing would change the modification time set below. The explicit
  // fchmod is needed because the umask may have removed bits from the mode given to open.
  if (int err = copy_contents(in, out, st.st_size); err != 0) return err;
  if (::fchmod(out, st.st_mode & 07777) != 0) return errno;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out, times) != 0) return errno;
  return 0;
}

// Rewinds the source first, since an earlier attempt may have read it to its end. O_EXCL refuses a
// name that already exists instead of writing into that file.
int copy_into_named_file(int in, const struct stat& st, const fs::path& temp) {
  if (::lseek(in, 0, SEEK_SET) < 0) return errno;
  UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
  if (!out.valid()) return errno;
  return fill_copy(in, st, out.get());
}

// Gives an unnamed file (O_TMPFILE) a name; EEXIST when the name is taken.
int link_unnamed_file(int fd, const fs::path& name) {
  // linkat follows the /proc link to the open file itself. The longest text, 14 characters of
  // prefix plus a ten-digit number, fits well within 48 bytes.
  char self[48];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// EISDIR comes from kernels that do not know O_TMPFILE and see only a directory opened for
// writing.
bool unnamed_files_unsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// A writer's temporary file (a save's "<id>.json.tmp-<uuid>", an import's blob): it is renamed
// into place or removed at any moment, and a killed writer's is the housekeeping's to sweep.
bool is_temporary_file_name(std::string_view name) { return name.find(".tmp-") != std::string_view::npos; }

bool is_dir_no_follow(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::variant<VaultFileList, std::error_code> collect_files_recursive(const fs::path& root, const fs::path& relative) {
  VaultFileList out;
  // Folders wait on an explicit stack, each with its path relative to the vault root, so depth
  // costs no recursion and files come out in no sorted order.
  std::vector<std::pair<fs::path, fs::path>> stack{{relative.empty() ? root : root / relative, relative}};
  while (!stack.empty()) {
    auto [absolute, rel] = std::move(stack.back());
    stack.pop_back();
    struct stat st;
    // stat follows links, so the starting folder may itself be a link. Links found below it are
    // not pushed. A folder that is gone by now is skipped without an error.
    if (::stat(absolute.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    DIR* dir = ::opendir(absolute.c_str());
    if (!dir) return errno_code(errno);
    for (;;) {
      // readdir returns null both at the end and on failure; only an errno cleared beforehand
      // tells them apart.
      errno = 0;
      dirent* entry = ::readdir(dir);
      if (!entry) {
        int err = errno;
        ::closedir(dir);
        if (err != 0) return errno_code(err);
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      fs::path child = absolute / entry->d_name;
      unsigned char type = entry->d_type;
      // Some file systems leave the type unset. lstat then decides, and whatever is neither folder
      // nor regular file becomes DT_LNK, which the tests below pass over.
      if (type == DT_UNKNOWN) {
        struct stat cst;
        if (::lstat(child.c_str(), &cst) != 0) {
          int err = errno;
          ::closedir(dir);
          return errno_code(err);
        }
        type = S_ISDIR(cst.st_mode) ? DT_DIR : S_ISREG(cst.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR)
        stack.emplace_back(child, rel / entry->d_name);
      else if (type == DT_REG && !is_temporary_file_name(name))
        out.emplace_back(rel / entry->d_name, child);
    }
  }
  return out;
}

std::variant<VaultFileList, std::error_code> collect_vault_files(const fs::path& root, bool legacy_pages_as_notes,
                                                                 bool whole_image_store) {
  VaultFileList files;
  // Adds one folder's files to the list and returns the error, if any; the first failure abandons
  // the whole list, so a caller does not get a partial one.
  auto append = [&](const fs::path& rel) -> std::optional<std::error_code> {
    auto listed = collect_files_recursive(root, rel);
    if (auto* error = std::get_if<std::error_code>(&listed)) return *error;
    auto& found = std::get<VaultFileList>(listed);
    files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return std::nullopt;
  };
  fs::path notes = kPagesDirName;
  // Anything at all under the current name, even a link, rules out the older folder. Otherwise
  // pages/a.json is listed as velmor_pages/a.json while its absolute path still points to the old
  // place.
  if (legacy_pages_as_notes && !fs::exists(fs::symlink_status(root / kPagesDirName)) &&
      is_dir_no_follow(root / kLegacyPagesDirName)) {
    auto listed = collect_files_recursive(root, kLegacyPagesDirName);
    if (auto* error = std::get_if<std::error_code>(&listed)) return *error;
    for (auto& [rel, absolute] : std::get<VaultFileList>(listed))
      files.emplace_back(fs::path(kPagesDirName) / rel.lexically_relative(kLegacyPagesDirName), absolute);
  } else if (auto error = append(notes)) {
    return *error;
  }
  for (const char* rel : {".app/folders", ".app/trash", ".app/trash_folders", ".app/assets/blobs"})
    if (auto error = append(rel)) return *error;
  if (whole_image_store)
    for (const char* rel : {".app/assets/meta", ".app/assets/derived"})
      if (auto error = append(rel)) return *error;
  for (const char* rel : {".app/page-order.json", ".app/trash-order.json"}) {
    // Unlike files found by the folder walk, an order file may be a link to a regular file,
    // because stat follows it. A missing one is left out.
    struct stat st;
    if (::stat((root / rel).c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.emplace_back(rel, root / rel);
  }
  return files;
}

std::uint32_t vault_note_count(const VaultFileList& files) {
  std::uint32_t n = 0;
  // Compares the whole first component, so velmor_pages_old/a.json does not count. The empty test
  // comes first because an empty path has no component to read.
  for (const auto& [rel, absolute] : files)
    if (!rel.empty() && *rel.begin() == kPagesDirName) ++n;
  return n;
}

Status copy_file_atomic(const fs::path& source, const fs::path& destination, struct ::stat* copied,
                        std::set<fs::path>* flush_later) {
  fs::path dir = destination.parent_path();
  if (dir.empty()) dir = ".";
  auto pair = [&] { return fmt::format("{} -> {}", lossy_path_text(source), lossy_path_text(destination)); };
  auto copy_failed = [&](int err) { return io_error("Failed to copy " + pair(), errno_code(err)); };
  int source_fd = -1;
  struct stat st;
  if (int err = open_for_reading(source, 0, source_fd, st)) return copy_failed(err);
  UniqueFd in(source_fd);
  // Taken when the source was opened, before any byte is copied, and set even if the copy then
  // fails.
  if (copied) *copied = st;

  // The copy is made in an unnamed file of the destination's folder and linked into place once
  // whole: a name not yet taken costs one change of the folder, and a crash leaves nothing
  // behind. The destination's folders are made only when missing: a switch copies thousands of
  // files into folders that already exist.
  const int flags = O_TMPFILE | O_WRONLY | O_CLOEXEC;
  int fd = ::open(dir.c_str(), flags, st.st_mode & 07777);
  // ENOENT means the folder is missing, so it is made and the open tried once more.
  if (fd < 0 && errno == ENOENT) {
    if (int made = create_dir_all(dir); made != 0)
      return io_error("Failed to create destination directory", errno_code(made));
    fd = ::open(dir.c_str(), flags, st.st_mode & 07777);
  }
  // errno is saved at once, before later calls can change it.
  const int open_error = fd < 0 ? errno : 0;
  UniqueFd out(fd);
  bool filled = false;
  if (out.valid()) {
    if (int err = fill_copy(in.get(), st, out.get()); err != 0) return copy_failed(err);
    int err = link_unnamed_file(out.get(), destination);
    // A newly linked name returns here, so no folder is flushed or added to flush_later for it.
    if (err == 0) return ok_status();
    filled = err == EEXIST;
  } else if (!unnamed_files_unsupported(open_error)) {
    return copy_failed(open_error);
  }

  // A name already taken is replaced through a named temporary file and a rename, as is every
  // copy where unnamed files cannot be made or linked.
  const fs::path temp = dir / temp_file_name_for(destination);
  // When the name was taken, the unnamed file is already complete and only needs linking under the
  // temporary name. If that fails, or the first link failed for another reason, the bytes are
  // copied again.
  int err = filled ? link_unnamed_file(out.get(), temp) : copy_into_named_file(in.get(), st, temp);
  if (filled && err != 0) err = copy_into_named_file(in.get(), st, temp);
  if (err != 0) {
    ::unlink(temp.c_str());
    return copy_failed(err);
  }
  // The temporary file sits in the destination's folder, hence on the same file system, as rename
  // requires.
  if (err = file_system().rename(temp, destination); err != 0) {
    ::unlink(temp.c_str());
    return io_error("Failed to finalize copy " + pair(), errno_code(err));
  }
  if (flush_later)
    flush_later->insert(dir);
  else
    sync_dir_best_effort(dir);
  return ok_status();
}

Status flush_file_system_of(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // syncfs covers the whole file system, so one call serves any number of copies.
  if (!fd.valid() || ::syncfs(fd.get()) != 0)
    return io_error("Failed to flush " + lossy_path_text(dir), errno_code(errno));
  return ok_status();
}

fs::path free_conflict_copy_path(const fs::path& note, std::uint64_t ms) {
  const fs::path dir = note.has_parent_path() ? note.parent_path() : fs::path(".");
  const std::string stem = note.stem().string();
  fs::path candidate = dir / fmt::format("{}-conflict-{}.json", stem, ms);
  struct stat st;
  // Only picks a name and creates nothing: two calls before the file is written give the same
  // answer.
  for (int k = 1; ::stat(candidate.c_str(), &st) == 0; ++k) candidate = dir / fmt::format("{}-conflict-{}-{}.json", stem, ms, k);
  return candidate;
}

void cleanup_icloud_local_data(const fs::path& root) {
  fs::path versions = root / ".app" / "versions";
  // A link named versions is left alone, and a failed removal is not reported.
  if (!is_dir_no_follow(versions)) return;
  std::error_code ignored;
  fs::remove_all(versions, ignored);
}

std::variant<bool, std::string> file_is_newer(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0)
    return fmt::format("Failed to read modified time for {}: {}", lossy_path_text(a), os_error_text(errno));
  if (::stat(b.c_str(), &sb) != 0)
    return fmt::format("Failed to read modified time for {}: {}", lossy_path_text(b), os_error_text(errno));
  // Nanoseconds matter only when the seconds agree; equal times give false in both directions.
  if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec) return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec;
  return sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec;
}

std::optional<std::int64_t> path_mtime_millis(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  constexpr std::int64_t cap = std::numeric_limits<std::int64_t>::max();
  std::int64_t secs = st.st_mtim.tv_sec;
  // Seconds above this bound would overflow when multiplied, so the result is capped. Ordinary
  // values convert directly: 5 s and 250000000 ns give 5250.
  if (secs > cap / 1000) return cap;
  return secs * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::chrono::system_clock::time_point path_modified_or_epoch(const fs::path& path) {
  struct stat st;
  // An unreadable path gets the epoch, so it compares as older than any file dated after 1970.
  if (::stat(path.c_str(), &st) != 0) return std::chrono::system_clock::time_point{};
  using namespace std::chrono;
  return system_clock::time_point{duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) +
                                                                         nanoseconds(st.st_mtim.tv_nsec))};
}

bool is_standard_note_filename(std::string_view name) {
  // The bare name ".json" passes this test and leaves the UUID check an empty text to judge.
  if (name.size() < 5 || !name.ends_with(".json")) return false;
  return is_accepted_uuid_text(name.substr(0, name.size() - 5));
}

}  // namespace velmor
