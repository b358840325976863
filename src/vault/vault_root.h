#pragma once
// Which directory is the vault: the default-vault fallback and the folders that may never be one.
// Choosing another (`set_vault`, in src/order) and the start-up choice (src/sync) build on it.
#include <filesystem>
#include <optional>
#include <string>

#include "json/json.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct VaultRootResponse {
  fs::path vault_root;
  std::optional<std::string> icloud_warning;
};

// The current root; when none is set, lays out A/vault and stores it (no generation raise),
// all under one hold of the root lock.
Result<fs::path> ensure_default_vault_root(AppState& state, AppHandle& app);

// The file-system root, the folders of homes and mount points, and the system's own trees
// (/etc, /usr, …), for a canonical path: never a vault.
bool is_system_folder(const fs::path& canonical);

OrderedJson vault_root_response_to_json(const VaultRootResponse& response);

}  // namespace velmor
