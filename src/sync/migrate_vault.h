#pragma once
// `migrate_vault`: copies the notes (and folders, trash, images and order files) of another
// vault folder into the current vault, never replacing anything there except a torn page an
// earlier import left. Every file goes through a flushed temporary file, so a crash leaves only
// a temporary (swept at a later start), never a torn page under its final name. It waits for a
// sync switch's last copies like every other vault writer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "json/json.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct VaultSource {
  enum Kind { VaultRoot, PagesFolder } kind;
  fs::path path;
};

struct MigrateCounters {
  std::uint32_t imported = 0;
  std::uint32_t skipped = 0;
};

struct MigrateVaultResponse {
  bool success = true;
  std::uint32_t imported_count = 0;
  std::uint32_t skipped_count = 0;
};

std::optional<VaultSource> detect_vault_source(const fs::path& selection);
Result<MigrateVaultResponse> migrate_vault(AppState& state, const std::string& path);
OrderedJson migrate_vault_response_to_json(const MigrateVaultResponse& response);

}  // namespace velmor
