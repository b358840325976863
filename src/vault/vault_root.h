#pragma once
// Which directory is the vault: the default-vault fallback, `set_vault`, and the start-up
// choice behind `init_default_vault`.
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

// `set_vault`: checks, canonicalises and lays out the folder, repairs its order files (outcome
// ignored) and stores it as the root.
Result<VaultRootResponse> select_vault_folder(AppState& state, const std::string& path);

// The start-up choice of the root, on the blocking pool: the local vault, or with sync on the
// cloud vault (waiting for it up to five times two seconds, else the local vault with a
// warning), each laid out and repaired; starts or stops the change watcher. Built in src/sync.
Result<VaultRootResponse> resolve_startup_vault_root(AppHandle& app, AppState& state, const fs::path& local_root);

// `init_default_vault` after its pool work: stores the chosen root, raises the generation and
// refreshes the cached cloud status with its event.
Result<VaultRootResponse> store_startup_vault_root(AppHandle& app, AppState& state, VaultRootResponse chosen);

OrderedJson vault_root_response_to_json(const VaultRootResponse& response);

}  // namespace velmor
