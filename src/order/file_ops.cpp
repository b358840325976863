/*
 * Routes file steps through a table of callables: the one set in g_ops, or the file system's own
 * while that is null.
 */
#include "order/file_ops.h"

#include <atomic>

#include "shell/file_system.h"

namespace velmor {

namespace {

int system_move_noreplace(const fs::path& from, const fs::path& to) {
  return file_system().rename_noreplace(from, to);
}

int system_rename(const fs::path& from, const fs::path& to) { return file_system().rename(from, to); }

int system_remove_file(const fs::path& path) { return file_system().remove_file(path); }

int system_remove_tree(const fs::path& path) { return file_system().remove_tree(path); }

const VaultFileOps& system_ops() {
  // Leaked on purpose: pool threads may still write while static destructors run at exit.
  static const VaultFileOps* ops = new VaultFileOps(system_vault_file_ops());
  return *ops;
}

std::atomic<const VaultFileOps*> g_ops{nullptr};

}  // namespace

VaultFileOps system_vault_file_ops() {
  return VaultFileOps{system_move_noreplace, system_rename, system_remove_file, system_remove_tree};
}

// Looked up at each call, so a swap reaches callers that don't hold on to an earlier reference.
const VaultFileOps& vault_file_ops() {
  const VaultFileOps* ops = g_ops.load();
  return ops ? *ops : system_ops();
}

// Stores the pointer without copying, so the table must outlive its use.
void set_vault_file_ops_for_testing(const VaultFileOps* ops) { g_ops.store(ops); }

}  // namespace velmor
