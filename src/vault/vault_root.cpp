#include "vault/vault_root.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "config/asset_scope.h"
#include "shell/user_paths.h"
#include "shell/file_system.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "shell/fs_util.h"
#include "sync/icloud_status.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {

Result<fs::path> ensure_default_vault_root(AppState& state, AppHandle& app) {
  Result<fs::path> root = app_error("InvalidVault", "Folder state unavailable");
  {
    auto slot = state.vault_root.lock();
    if (slot.poisoned()) return root;
    if (slot->has_value()) return **slot;
    root = default_vault_root(app);
    if (!root) return root;
    if (auto laid_out = ensure_vault_layout(*root); !laid_out)
      return app_error("InvalidVault", "Failed to initialize default vault: " + laid_out.error().message);
    *slot = *root;
  }
  refresh_asset_scope(state);
  return root;
}

bool is_system_folder(const fs::path& canonical) {
  // The root and the folders that hold other folders (homes, mount points): a vault there
  // would spread over everything below.
  static constexpr std::string_view kThemselves[] = {"/",    "/home", "/media", "/mnt", "/opt",
                                                     "/root", "/run", "/srv",  "/tmp", "/var", "/var/tmp"};
  // The system's own trees: nothing below them is the user's.
  static constexpr std::string_view kWithAllBelow[] = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc",
                                                       "/sbin", "/sys", "/usr", "/var/cache", "/var/lib", "/var/log", "/var/spool"};
  for (std::string_view folder : kThemselves)
    if (canonical == folder) return true;
  for (std::string_view folder : kWithAllBelow)
    if (path_inside(canonical, fs::path(folder))) return true;
  return false;
}

Result<VaultRootResponse> select_vault_folder(AppState& state, const std::string& path) {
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

  if (auto laid_out = ensure_vault_layout(root); !laid_out) return std::move(laid_out).error();
  (void)ensure_split_order_files(root, state.recent_vault_writes);

  {
    auto slot = state.vault_root.lock();
    if (slot.poisoned()) return app_error("InvalidVault", "Folder state unavailable");
    *slot = root;
  }
  refresh_asset_scope(state);
  return VaultRootResponse{root, std::nullopt};
}

Result<VaultRootResponse> store_startup_vault_root(AppHandle& app, AppState& state, VaultRootResponse chosen) {
  {
    auto slot = state.vault_root.lock();
    if (slot.poisoned()) return app_error("InvalidVault", "Folder state unavailable");
    *slot = chosen.vault_root;
  }
  state.vault_generation->fetch_add(1);
  if (auto refreshed = refresh_cached_icloud_sync_status(app, state, true); !refreshed)
    log_line("[icloud] warning: failed to refresh iCloud status cache after startup init: " + refreshed.error().message);
  refresh_asset_scope(state);
  return chosen;
}

OrderedJson vault_root_response_to_json(const VaultRootResponse& response) {
  OrderedJson out{{"vaultRoot", lossy_path_text(response.vault_root)}};
  if (response.icloud_warning) out["icloudWarning"] = *response.icloud_warning;
  return out;
}

}  // namespace velmor
