#pragma once
// `set_vault`: another folder chosen as the vault, its order files repaired before it is used.
#include <filesystem>
#include <optional>
#include <string>

#include "shell/app_state.h"
#include "shell/result.h"
#include "vault/vault_root.h"

namespace velmor {

// Checks, canonicalises and lays out the folder, repairs its order files (outcome ignored) and
// stores it as the root. The program's own folders are refused as system folders are: the data
// directory and what lies in it (but for the default vault) and the configuration directory
// `config_dir` (when known) and what lies in it.
Result<VaultRootResponse> select_vault_folder(AppState& state, const std::string& path,
                                              const std::optional<fs::path>& config_dir);

}  // namespace velmor
