/*
 * Reduces the state of six vault directories to one hex digest and keeps the last recorded digest
 * in a file under the data directory. One running hash takes in the root path and then each
 * directory in a fixed order, and the whole digest is given up as soon as one directory cannot be
 * vouched for. The record functions only read, compare, write and remove that text; when to do so
 * is decided by the upkeep.
 */
#include "sync/startup_fingerprint.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

constexpr std::string_view kFingerprintPrefix = "[startup_fingerprint]";
// Read once per fingerprint, so a whole pass uses one cutoff even if the setter runs meanwhile.
std::atomic<std::int64_t> settle_nanos{2'000'000'000};

std::int64_t nanos(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

struct NamedStat {
  std::string name;
  struct stat st;
};

// False when the directory's state cannot be vouched for. A link is never: the upkeep reads
// through it, and what it leads to is not in the pass.
bool hash_directory(crypto_generichash_state& hash, const fs::path& dir, std::int64_t settled_before) {
  const std::string head = fmt::format("dir {}\n", dir.native());
  crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(head.data()), head.size());
  DIR* handle = ::opendir(dir.c_str());
  if (!handle) {
    if (errno != ENOENT) return false;
    // A missing directory is a valid state with its own marker, so creating it, even empty,
    // changes the digest. The 7 is the length of the text with its newline.
    crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>("absent\n"), 7);
    return true;
  }
  std::vector<NamedStat> entries;
  bool trusted = true;
  const int fd = ::dirfd(handle);
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it is
  // cleared here and again after each entry kept.
  errno = 0;
  while (struct dirent* e = ::readdir(handle)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    NamedStat entry{std::string(name), {}};
    // The later of the two times decides: setting the modification time back still moves the
    // change time. With the clock at 10 s and a settle time of 2 s the cutoff is 8 s, so an entry
    // stamped 8 s or later, even in the future, fails and one at 7.9 s passes.
    if (name.find(".tmp-") != std::string_view::npos ||
        ::fstatat(fd, e->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(entry.st.st_mode) ||
        std::max(nanos(entry.st.st_mtim), nanos(entry.st.st_ctim)) >= settled_before) {
      trusted = false;
      break;
    }
    entries.push_back(std::move(entry));
    errno = 0;
  }
  if (errno != 0) trusted = false;
  ::closedir(handle);
  // The hash already holds this directory's heading, so after false the caller has to drop it.
  if (!trusted) return false;
  // readdir promises no order; unsorted, an unchanged directory could give a different digest.
  std::sort(entries.begin(), entries.end(), [](const NamedStat& a, const NamedStat& b) { return a.name < b.name; });
  for (const NamedStat& e : entries) {
    const std::string line =
        fmt::format("{}\t{}\t{}\t{}\t{}\t{}\n", e.name, e.st.st_mode, e.st.st_ino, e.st.st_size,
                    nanos(e.st.st_mtim), nanos(e.st.st_ctim));
    crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(line.data()), line.size());
  }
  return true;
}

fs::path record_path(const fs::path& app_data_dir) { return app_data_dir / kStartupFingerprintFileName; }

}  // namespace

std::optional<std::string> startup_vault_fingerprint(const fs::path& root) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t settled_before = nanos(now) - settle_nanos.load();
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES);
  // With the root in the input, a record made for one vault does not match another. Changing this
  // text makes earlier records differ, which leads to a full upkeep.
  const std::string head = fmt::format("velmor startup upkeep 1\n{}\n", root.native());
  crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(head.data()), head.size());
  // .app holds the order files; its subdirectories' own entries are listed as they are.
  for (const fs::path& dir : {pages_dir(root), root / kLegacyPagesDirName, folders_dir(root), trash_dir(root),
                              trash_folders_dir(root), app_dir(root)})
    if (!hash_directory(hash, dir, settled_before)) return std::nullopt;
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash_final(&hash, digest, sizeof digest);
  std::string text;
  for (unsigned char b : digest) text += fmt::format("{:02x}", b);
  return text;
}

void set_startup_fingerprint_settle(std::chrono::nanoseconds settle) { settle_nanos.store(settle.count()); }

std::optional<std::string> recorded_startup_fingerprint(const fs::path& app_data_dir) {
  std::string stored;
  // Any read failure counts as no record, which also leads to a full upkeep.
  if (read_file_bytes(record_path(app_data_dir), stored) != 0) return std::nullopt;
  return stored;
}

bool startup_fingerprint_recorded(const fs::path& app_data_dir, const std::string& fingerprint) {
  // An absent record is unequal to every string, even an empty one.
  return recorded_startup_fingerprint(app_data_dir) == fingerprint;
}

void record_startup_fingerprint(const fs::path& app_data_dir, const std::string& fingerprint) {
  if (Status written = atomic_write_bytes(app_data_dir, record_path(app_data_dir), fingerprint); !written)
    log_line(fmt::format("{} failed to record: {}", kFingerprintPrefix, written.error().message));
}

void forget_startup_fingerprint(const fs::path& app_data_dir) {
  const fs::path path = record_path(app_data_dir);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    log_line(fmt::format("{} failed to remove {}: {}", kFingerprintPrefix, lossy_path_text(path), os_error_text(errno)));
}

}  // namespace velmor
