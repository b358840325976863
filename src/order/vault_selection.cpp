#include "order/vault_selection.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "config/asset_scope.h"
#include "order/order_edits.h"
#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "shell/user_paths.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

// A vault there would lay its pages among the versions, settings and sync state, and the
// local-data reset would delete it with them.
bool is_own_folder(const fs::path& canonical, const AppState& state, const std::optional<fs::path>& config_dir) {
  const std::vector<fs::path> default_vault = canonical_folders({state.app_data_dir / "vault"});
  if (!default_vault.empty() && canonical == default_vault.front()) return false;
  for (const fs::path& own : canonical_folders({state.app_data_dir, config_dir.value_or(fs::path())}))
    if (path_inside(canonical, own)) return true;
  return false;
}

}  // namespace

Result<VaultRootResponse> select_vault_folder(AppState& state, const std::string& path,
                                              const std::optional<fs::path>& config_dir) {
  // The C library would read the text only up to the NUL and open another folder.
  if (path.find('\0') != std::string::npos) return app_error("InvalidVault", "Invalid folder: path contains a NUL byte");
  // A relative path would lay a vault out wherever the program happened to be started.
  if (!path.empty() && path.front() != '/') return app_error("InvalidVault", "Invalid folder: the path must be absolute");
  // A vault folder widens what the page may load: only one the user chose.
  if (auto chosen = require_chosen(state.chosen_paths, path, {PathChoice::Folder}, {"InvalidVault", "Invalid folder: the path"}); !chosen)
    return std::move(chosen).error();
  struct stat st;
  if (int err = file_system().stat(path, st)) return app_error("InvalidVault", "Invalid folder: " + os_error_text(err));
  if (!S_ISDIR(st.st_mode)) return app_error("InvalidVault", "Selected path is not a directory");
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return app_error("InvalidVault", "Invalid folder: " + os_error_text(errno));
  fs::path root = resolved;
  if (is_system_folder(root)) return app_error("InvalidVault", "Invalid folder: a system folder cannot be a vault");
  if (is_own_folder(root, state, config_dir))
    return app_error("InvalidVault", "Invalid folder: Velmor's own folders cannot be a vault");

  if (auto laid_out = ensure_vault_layout(root); !laid_out) return std::move(laid_out).error();
  (void)ensure_split_order_files(root, state.write_notices);

  {
    auto slot = state.vault_root.lock();
    if (slot.poisoned()) return app_error("InvalidVault", "Folder state unavailable");
    *slot = root;
  }
  refresh_asset_scope(state);
  return VaultRootResponse{root, std::nullopt};
}

}  // namespace velmor
