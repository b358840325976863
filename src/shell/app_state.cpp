/*
 * Returns the chosen root by value, so the lock ends with the call; poisoned or unset state
 * becomes InvalidVault.
 */
#include "shell/app_state.h"

namespace velmor {

Result<fs::path> get_vault_root(AppState& state) {
  auto root = state.vault_root.lock();
  if (root.poisoned()) return app_error("InvalidVault", "Folder state unavailable");
  if (!root->has_value()) return app_error("InvalidVault", "No folder selected");
  return **root;
}

}  // namespace velmor
