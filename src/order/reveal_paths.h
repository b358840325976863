#pragma once
// Showing files and folders of the current vault in the desktop's file manager, refusing every
// path that resolves outside the vault.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

// The number of paths shown. A relative path is taken from the vault root. The file manager
// gets the canonical path that passed the containment check: a file is shown selected in its
// folder, a directory is opened. Paths that cannot be resolved, lie outside the vault or cannot
// be shown are logged with "[reveal]" and not counted.
Result<std::uint32_t> reveal_vault_paths(AppHandle& app, AppState& state, const std::vector<std::string>& paths);

}  // namespace velmor
