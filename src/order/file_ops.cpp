#include "order/file_ops.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

int system_move_noreplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // File systems without the no-replace rename: a hard link fails on an existing target just
  // as atomically.
  if (::link(from.c_str(), to.c_str()) == 0) {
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
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int system_rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int system_remove_file(const fs::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int system_remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return ec ? ec.value() : 0;
}

const VaultFileOps& system_ops() {
  static const VaultFileOps ops = system_vault_file_ops();
  return ops;
}

std::atomic<const VaultFileOps*> g_ops{nullptr};

}  // namespace

VaultFileOps system_vault_file_ops() {
  return VaultFileOps{system_move_noreplace, system_rename, system_remove_file, system_remove_tree};
}

const VaultFileOps& vault_file_ops() {
  const VaultFileOps* ops = g_ops.load();
  return ops ? *ops : system_ops();
}

void set_vault_file_ops_for_testing(const VaultFileOps* ops) { g_ops.store(ops); }

}  // namespace velmor
