/*
 * Settles the vault root held in the shared state, creating the default vault when none is set,
 * and recognises folders that belong to the system.
 */
#include "vault/vault_root.h"

#include "config/asset_scope.h"
#include "shell/fs_util.h"
#include "shell/user_paths.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {

Result<fs::path> ensure_default_vault_root(AppState& state, AppHandle& app) {
  Result<fs::path> root = app_error("InvalidVault", "Folder state unavailable");
  {
    // The lock is held until the layout is created and the root stored, so concurrent callers
    // cannot both set it up. The slot is filled last: a failure leaves it empty and a later call
    // tries again.
    auto slot = state.vault_root.lock();
    if (slot.poisoned()) return root;
    if (slot->has_value()) return **slot;
    root = default_vault_root(app);
    if (!root) return root;
    if (auto laid_out = ensure_vault_layout(*root); !laid_out)
      return app_error("InvalidVault", "Failed to initialize default vault: " + laid_out.error().message);
    *slot = *root;
  }
  // Runs after the lock is released, and only when this call has set the root.
  refresh_asset_scope(state);
  return root;
}

// Compares the path as given, so it must already be canonical: "/home/" or a link to "/home" would
// not match "/home".
bool is_system_folder(const fs::path& canonical) {
  // The root and the folders that hold other folders (homes, mount points): a vault there
  // would spread over everything below.
  static constexpr std::string_view kThemselves[] = {"/",    "/home", "/media", "/mnt", "/opt",
                                                     "/root", "/run", "/srv",  "/tmp", "/var", "/var/tmp"};
  // The system's own trees: nothing below them is the user's.
  static constexpr std::string_view kWithAllBelow[] = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc",
                                                       "/sbin", "/sys", "/usr", "/var/cache", "/var/lib", "/var/log", "/var/spool"};
  // Exact matches only: "/home" is refused here, a folder below it is not.
  for (std::string_view folder : kThemselves)
    if (canonical == folder) return true;
  for (std::string_view folder : kWithAllBelow)
    if (path_inside(canonical, fs::path(folder))) return true;
  return false;
}

OrderedJson vault_root_response_to_json(const VaultRootResponse& response) {
  OrderedJson out{{"vaultRoot", lossy_path_text(response.vault_root)}};
  if (response.icloud_warning) out["icloudWarning"] = *response.icloud_warning;
  return out;
}

}  // namespace velmor
