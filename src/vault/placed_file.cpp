/*
 * Writes a file under cover and gives it its target name only once its content is complete and
 * flushed. The calls go in the order `create`, `write`, `place`; an error in the last two drops
 * the file, and so does destruction before it is placed. Where the system allows, the file has no
 * name until the end, otherwise it starts as a named temporary. A lock on the open descriptor
 * marks a living writer, and the sweep of leftover export temporaries relies on it.
 */
#include "vault/placed_file.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json/utf8.h"
#include "shell/file_system.h"
#include "vault/ids.h"
#include "vault/path_rules.h"

namespace velmor {

namespace {

std::atomic<bool> g_unnamed_disabled{false};
std::atomic<void (*)()> g_before_place{nullptr};

constexpr std::string_view kExportTempMark = ".velmor-tmp-";

// These errors lead `create` to try a named temporary instead; others, such as a full disk, end
// it.
bool unnamed_files_unsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Gives an unnamed file a name; EEXIST when the name is taken.
int link_unnamed_file(int fd, const fs::path& name) {
  char self[48];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  // The /proc entry is a symbolic link, so it must be followed to reach the open file itself.
  return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

std::string temp_name(const fs::path& target, TempNaming naming) {
  return naming == TempNaming::Export ? export_temp_file_name_for(target) : temp_file_name_for(target);
}

}  // namespace

std::string export_temp_file_name_for(const fs::path& target) {
  auto name = final_name(target.native());
  std::string base = name && is_valid_utf8(*name) ? std::string(*name) : std::string("file");
  return "." + base + std::string(kExportTempMark) + new_uuid_v4();
}

// The uuid and the mark are measured from the end, so the base name may hold dots or even the
// mark. The size test keeps the subtractions from wrapping.
bool is_export_temp_file_name(std::string_view name) {
  if (name.size() < 1 + kExportTempMark.size() + 36 || name.front() != '.') return false;
  const std::string_view uuid = name.substr(name.size() - 36);
  if (name.substr(name.size() - 36 - kExportTempMark.size(), kExportTempMark.size()) != kExportTempMark) return false;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<PlacedFile> PlacedFile::create(const fs::path& dir, const fs::path& target, TempNaming naming,
                                      const TempFileActions& actions) {
  PlacedFile file;
  file.dir_ = dir;
  file.target_ = target;
  file.naming_ = naming;
  file.actions_ = actions;
  int fd = -1;
  // This starting value makes a disabled unnamed file look like an unsupported one, so the named
  // path below is taken.
  int err = EOPNOTSUPP;
  if (!g_unnamed_disabled.load()) {
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    err = fd < 0 ? errno : 0;
  }
  if (fd < 0) {
    if (!unnamed_files_unsupported(err)) return io_error(actions.create, errno_code(err));
    file.temp_ = dir / temp_name(target, naming);
    fd = ::open(file.temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return io_error(actions.create, errno_code(errno));
  }
  // Held until the writer ends (also once an unnamed file is linked under a temporary name),
  // so a sweep leaves the file of a live writer alone.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  file.fd_ = UniqueFd(fd);
  // An unnamed file's mode ignores the umask on some systems; match what a named one gets.
  if (file.temp_.empty()) {
    // The mask can be read only by setting one, hence the second call that puts it back. A mask of
    // 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  return file;
}

PlacedFile::PlacedFile(PlacedFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      dir_(std::move(other.dir_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      naming_(other.naming_),
      actions_(other.actions_),
      placed_(other.placed_) {
  // The source must look finished, or its destructor would unlink the temporary that now belongs
  // to the new object.
  other.temp_.clear();
  other.placed_ = true;
}

PlacedFile::~PlacedFile() {
  if (!placed_) discard();
}

// An unnamed file vanishes when its descriptor closes; a named one has to be unlinked. Calling
// this twice does no harm.
void PlacedFile::discard() {
  if (!temp_.empty()) (void)::unlink(temp_.c_str());
  temp_.clear();
  fd_ = UniqueFd();
}

Status PlacedFile::write(std::string_view bytes) {
  if (int err = file_system().write_all(fd_.get(), bytes)) {
    discard();
    return io_error(actions_.write, errno_code(err));
  }
  return ok_status();
}

Status PlacedFile::place() {
  // Flushed before it gets the name, or a crash could leave the target pointing at incomplete
  // data.
  if (int err = sync_fd(fd_.get())) {
    discard();
    return io_error(actions_.sync, errno_code(err));
  }
  if (auto hook = g_before_place.load()) hook();
  if (temp_.empty()) {
    // A link never replaces an existing file, so this succeeds only when the target name is free.
    int err = link_unnamed_file(fd_.get(), target_);
    if (err == 0) {
      placed_ = true;
      sync_dir_best_effort(dir_);
      return ok_status();
    }
    if (err != EEXIST) {
      discard();
      return io_error("Rename file", errno_code(err));
    }
    // The name is taken: the whole file gets a temporary name first, then replaces it.
    temp_ = dir_ / temp_name(target_, naming_);
    if (int linked = link_unnamed_file(fd_.get(), temp_); linked != 0) {
      // The link was not made, so this name is not ours and `discard` must not unlink it.
      temp_.clear();
      discard();
      return io_error("Rename file", errno_code(linked));
    }
  }
  if (const int err = file_system().rename(temp_, target_); err != 0) {
    discard();
    return io_error("Rename file", errno_code(err));
  }
  temp_.clear();
  placed_ = true;
  sync_dir_best_effort(dir_);
  return ok_status();
}

void sweep_dead_export_temps(const fs::path& dir) {
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return;
  // closedir closes the descriptor it was given, so the listing gets a duplicate and `dir_fd`
  // stays usable for the calls below.
  DIR* listing = ::fdopendir(::dup(dir_fd.get()));
  if (!listing) return;
  while (dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!is_export_temp_file_name(name)) continue;
    // The flags keep the open from following a symbolic link or hanging on a FIFO with such a
    // name.
    UniqueFd fd(::openat(dir_fd.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) continue;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A live writer holds its temporary locked; a lock we get means its writer is gone.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    (void)::unlinkat(dir_fd.get(), entry->d_name, 0);
  }
  ::closedir(listing);
}

// Read once in each `create`, so a file already open keeps its kind.
void set_unnamed_files_disabled(bool disabled) { g_unnamed_disabled.store(disabled); }
void set_before_place_hook(void (*hook)()) { g_before_place.store(hook); }

}  // namespace velmor
