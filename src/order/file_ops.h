#pragma once
// The file steps through which trash, restore, deletion and reset move and remove vault files.
// Each answers 0 or the errno of the failure. Tests swap them to make one chosen step fail
// (permissions cannot do that: the tests run as root).
#include <filesystem>
#include <functional>

namespace velmor {

namespace fs = std::filesystem;

struct VaultFileOps {
  // Moves `from` to `to` unless something already exists at `to` (EEXIST then): a move into the
  // trash must never replace a trashed copy that is already there.
  std::function<int(const fs::path& from, const fs::path& to)> move_noreplace;
  // A plain rename; used to undo moves.
  std::function<int(const fs::path& from, const fs::path& to)> rename;
  // Removes one entry that is not a directory (a symbolic link itself, never its target).
  std::function<int(const fs::path& path)> remove_file;
  // Removes a directory with everything below it, without following symbolic links.
  std::function<int(const fs::path& path)> remove_tree;
};

VaultFileOps system_vault_file_ops();
const VaultFileOps& vault_file_ops();

// nullptr restores the system's steps. Set only while no command runs.
void set_vault_file_ops_for_testing(const VaultFileOps* ops);

}  // namespace velmor
