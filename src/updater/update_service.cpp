#include "updater/update_service.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include <mutex>

#include <fmt/format.h>

#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "updater/minisign.h"
#include "updater/program_trial.h"
#include "updater/version_order.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/ids.h"

namespace velmor {

namespace {

std::mutex g_settings_mutex;
std::optional<UpdaterSettings> g_settings;

AppError install_error(std::string_view context, int err) {
  return app_error("UpdateInstall", std::string(context) + ": " + os_error_text(err));
}

// Removes the partial download unless it was put in place.
struct DownloadFile {
  fs::path path;
  UniqueFd fd;
  bool placed = false;
  ~DownloadFile() {
    if (!placed && !path.empty()) (void)file_system().remove_file(path);
  }
};

constexpr std::string_view kDownloadPrefix = ".velmor-update-";

// The kind of executable this build is: what an update must be to run in its place.
#if defined(__x86_64__)
constexpr std::uint16_t kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kThisMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t kThisMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t kThisMachine = EM_ARM;
#elif defined(__riscv)
constexpr std::uint16_t kThisMachine = EM_RISCV;
#else
#error "the updater needs the ELF machine of this architecture"
#endif
constexpr unsigned char kThisClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kThisData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

}  // namespace

bool is_executable_for_this_machine(std::string_view header) {
  if (header.size() < sizeof(Elf64_Ehdr) && kThisClass == ELFCLASS64) return false;
  if (header.size() < sizeof(Elf32_Ehdr)) return false;
  const auto* ident = reinterpret_cast<const unsigned char*>(header.data());
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
  if (ident[EI_CLASS] != kThisClass || ident[EI_DATA] != kThisData || ident[EI_VERSION] != EV_CURRENT) return false;
  // e_type and e_machine sit at the same offsets in both classes, in the file's byte order,
  // which is this machine's.
  std::uint16_t type = 0, machine = 0;
  std::memcpy(&type, header.data() + offsetof(Elf64_Ehdr, e_type), sizeof type);
  std::memcpy(&machine, header.data() + offsetof(Elf64_Ehdr, e_machine), sizeof machine);
  return (type == ET_EXEC || type == ET_DYN) && machine == kThisMachine;
}

void remove_dead_update_downloads(const fs::path& dir) {
  FileSystem& files = file_system();
  for (const std::string& name : files.list_dir(dir).names) {
    if (!std::string_view(name).starts_with(kDownloadPrefix)) continue;
    const fs::path path = dir / name;
    int fd = -1;
    if (files.open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, fd) != 0) continue;
    UniqueFd held(fd);
    struct stat st;
    // A live download holds its file locked; a lock we get means its writer is gone.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) continue;
    (void)files.remove_file(path);
  }
}

namespace {

Result<bool> is_newer(const std::string& candidate, const std::string& current) {
  auto a = parse_release_version(candidate);
  auto b = parse_release_version(current);
  if (!a) return app_error("UpdateFeed", "The update feed's version is not a valid version");
  if (!b) return app_error("UpdateFeed", "The running program's version is not a valid version");
  return compare_release_versions(*a, *b) > 0;
}

}  // namespace

void set_updater_settings(UpdaterSettings settings) {
  std::lock_guard lock(g_settings_mutex);
  g_settings = std::move(settings);
}

std::optional<UpdaterSettings> updater_settings() {
  std::lock_guard lock(g_settings_mutex);
  return g_settings;
}

Result<std::optional<UpdateRelease>> check_for_update(const UpdaterSettings& settings) {
  if (!update_address_allowed(settings.feed_url, settings.allow_loopback))
    return app_error("UpdateFeed", "The update feed's address is not HTTPS");
  std::string body;
  FetchCallbacks callbacks;
  callbacks.received = [&](std::string_view bytes) {
    body.append(bytes);
    return true;
  };
  if (Status fetched = settings.transport(settings.feed_url, settings.max_feed_bytes, callbacks); !fetched)
    return std::move(fetched).error();
  auto release = parse_update_feed(body, update_platform_key(), settings.allow_loopback);
  if (!release) return std::move(release).error();
  auto newer = is_newer(release->version, settings.current_version);
  if (!newer) return std::move(newer).error();
  if (!*newer) return std::optional<UpdateRelease>();
  return std::optional<UpdateRelease>(std::move(release).value());
}

Status download_and_install_update(const UpdaterSettings& settings, const UpdateRelease& release,
                                   const InstallProgress& progress) {
  auto newer = is_newer(release.version, settings.current_version);
  if (!newer) return std::move(newer).error();
  if (!*newer) return app_error("UpdateFeed", "The update is not newer than the running version");
  if (!update_address_allowed(release.url, settings.allow_loopback))
    return app_error("UpdateFeed", "The update package's address is not HTTPS");
  // Both are read before anything is downloaded: a key or signature that cannot verify anything
  // must not leave a file behind.
  auto key = parse_minisign_public_key(settings.public_key);
  if (!key) return std::move(key).error();
  auto signature = parse_minisign_signature(release.signature);
  if (!signature) return std::move(signature).error();

  struct stat old;
  if (int err = file_system().stat(settings.executable, old)) return install_error("The program's file cannot be read", err);
  const fs::path dir = settings.executable.parent_path();
  // Downloads a killed program left behind would otherwise pile up beside it.
  remove_dead_update_downloads(dir);
  DownloadFile download;
  download.path = dir / (std::string(kDownloadPrefix) + new_uuid_v4());
  int fd = -1;
  // Not executable while it is unverified.
  if (int err = file_system().open(download.path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600, fd)) {
    download.path.clear();
    return install_error("The update cannot be stored beside the program", err);
  }
  download.fd = UniqueFd(fd);
  // Held for as long as this download lives, so another program's sweep leaves it alone.
  (void)::flock(fd, LOCK_EX | LOCK_NB);

  MinisignHasher hasher;
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  int write_error = 0;
  FetchCallbacks callbacks;
  callbacks.started = [&](std::optional<std::uint64_t> length) {
    announced = length;
    if (progress.started) progress.started(length);
  };
  bool too_large = false;
  callbacks.received = [&](std::string_view bytes) {
    if (received + bytes.size() > settings.max_package_bytes) {
      too_large = true;
      return false;
    }
    if ((write_error = file_system().write_all(download.fd.get(), bytes)) != 0) return false;
    hasher.update(bytes);
    received += bytes.size();
    if (progress.received) progress.received(bytes.size());
    return true;
  };
  Status fetched = settings.transport(release.url, settings.max_package_bytes, callbacks);
  if (write_error) return install_error("The update could not be stored", write_error);
  if (too_large) return app_error("UpdateDownload", "The update is larger than the program accepts");
  if (!fetched) return std::move(fetched).error();
  if ((announced && received != *announced) || received == 0)
    return app_error("UpdateDownload", "The download ended before the whole update arrived");
  if (Status verified = verify_minisign(*key, *signature, hasher.finish()); !verified) return verified;
  // A signature says who made the bytes, not that they can run here.
  char header[sizeof(Elf64_Ehdr)] = {};
  const ssize_t read = ::pread(download.fd.get(), header, sizeof header, 0);
  if (read < 0) return install_error("The update could not be read back", errno);
  if (!is_executable_for_this_machine(std::string_view(header, static_cast<std::size_t>(read))))
    return app_error("UpdateInstall", "The update is not a program for this machine");

  if (::fchmod(download.fd.get(), old.st_mode & 0755) != 0) return install_error("The update could not be made executable", errno);
  if (int err = file_system().sync(download.fd.get())) return install_error("The update could not be stored", err);
  // A file still open for writing cannot be started: the lock moves to a reading descriptor.
  int reading = -1;
  if (int err = file_system().open(download.path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0, reading))
    return install_error("The update could not be read back", err);
  download.fd = UniqueFd(reading);
  (void)::flock(reading, LOCK_EX | LOCK_NB);
  // Signed and of this machine, it may still not start here (a header without a body, a library
  // this system lacks); renamed over the program, nothing would be left that starts.
  auto answer = ask_program_version(download.path, settings.answer_limit);
  if (!answer) return std::move(answer).error();
  if (!version_answer_names(*answer, release.version))
    return app_error("UpdateInstall", fmt::format("The update could not be started: it answers \"{}\", not version {}",
                                                  lossy_utf8(*answer), release.version));
  // The running program keeps its open file; the name now leads to the new one.
  if (int err = file_system().rename(download.path, settings.executable))
    return install_error("The update could not be installed", err);
  download.placed = true;
  sync_dir_best_effort(dir);
  return ok_status();
}

}  // namespace velmor
