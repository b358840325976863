#include "vault/vault_root.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/startup_upkeep.h"
#include "shell/fs_util.h"
#include "vault/vault_paths.h"

namespace velmor {

Result<fs::path> ensure_default_vault_root(AppState& state, AppHandle& app) {
  auto slot = state.vault_root.lock();
  if (slot.poisoned()) return app_error("InvalidVault", "Folder state unavailable");
  if (slot->has_value()) return **slot;
  auto root = default_vault_root(app);
  if (!root) return std::move(root).error();
  if (auto laid_out = ensure_vault_layout(*root); !laid_out)
    return app_error("InvalidVault", "Failed to initialize default vault: " + laid_out.error().message);
  *slot = *root;
  return std::move(root).value();
}

Result<VaultRootResponse> select_vault_folder(AppState& state, const std::string& path) {
  // The C library would read the text only up to the NUL and open another folder.
  if (path.find('\0') != std::string::npos) return app_error("InvalidVault", "Invalid folder: path contains a NUL byte");
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return app_error("InvalidVault", "Invalid folder: " + os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return app_error("InvalidVault", "Selected path is not a directory");
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return app_error("InvalidVault", "Invalid folder: " + os_error_text(errno));
  fs::path root = resolved;

  if (auto laid_out = ensure_vault_layout(root); !laid_out) return std::move(laid_out).error();
  (void)ensure_split_order_files(root, state.recent_vault_writes);

  auto slot = state.vault_root.lock();
  if (slot.poisoned()) return app_error("InvalidVault", "Folder state unavailable");
  *slot = root;
  return VaultRootResponse{root, std::nullopt};
}

Result<VaultRootResponse> resolve_startup_vault_root(AppHandle& app, AppState& state, const fs::path& local_root) {
  if (auto laid_out = ensure_vault_layout(local_root); !laid_out) return std::move(laid_out).error();
  // The local vault's upkeep, each step best effort; with sync on, the cloud folder replaces the
  // local root here.
  run_local_startup_upkeep(app, state, local_root);
  return VaultRootResponse{local_root, std::nullopt};
}

Result<VaultRootResponse> store_startup_vault_root(AppState& state, VaultRootResponse chosen) {
  {
    auto slot = state.vault_root.lock();
    if (slot.poisoned()) return app_error("InvalidVault", "Folder state unavailable");
    *slot = chosen.vault_root;
  }
  state.vault_generation->fetch_add(1);
  // The refresh of the cached cloud status (with its event) follows here once sync exists.
  return chosen;
}

Json vault_root_response_to_json(const VaultRootResponse& response) {
  Json out{{"vaultRoot", lossy_path_text(response.vault_root)}};
  if (response.icloud_warning) out["icloudWarning"] = *response.icloud_warning;
  return out;
}

}  // namespace velmor
