#pragma once
// `set_vault`: another folder chosen as the vault, its order files repaired before it is used.
#include <string>

#include "shell/app_state.h"
#include "shell/result.h"
#include "vault/vault_root.h"

namespace velmor {

// Checks, canonicalises and lays out the folder, repairs its order files (outcome ignored) and
// stores it as the root.
Result<VaultRootResponse> select_vault_folder(AppState& state, const std::string& path);

}  // namespace velmor
