#include "updater/update_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "shell/file_system.h"
#include "updater/minisign.h"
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
  DownloadFile download;
  download.path = dir / (".velmor-update-" + new_uuid_v4());
  int fd = -1;
  // Not executable while it is unverified.
  if (int err = file_system().open(download.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600, fd)) {
    download.path.clear();
    return install_error("The update cannot be stored beside the program", err);
  }
  download.fd = UniqueFd(fd);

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

  if (::fchmod(download.fd.get(), old.st_mode & 0755) != 0) return install_error("The update could not be made executable", errno);
  if (int err = file_system().sync(download.fd.get())) return install_error("The update could not be stored", err);
  download.fd = UniqueFd();
  // The running program keeps its open file; the name now leads to the new one.
  if (int err = file_system().rename(download.path, settings.executable))
    return install_error("The update could not be installed", err);
  download.placed = true;
  sync_dir_best_effort(dir);
  return ok_status();
}

}  // namespace velmor
