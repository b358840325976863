#pragma once
// Turning sync on (copy the vault into the cloud vault and switch to it) and off (copy the cloud
// vault back over the local one and switch back), one at a time, on a thread of their own. A
// switch copies the vault, the whole image store included, while writes go on and flushes it;
// then, with the write gate closed, it copies what changed meanwhile, flushes that, records
// `sync_state.json` and moves the root. Turning sync on keeps a newer cloud note as a
// `{id}-conflict-{ms}.json` copy, reported like a sync client's; turning it off first merges the
// notes edited offline into the cloud vault, or the copy back would overwrite them, and after the
// copy back leaves each page in one place (active or trashed). Turning sync on refuses while the
// sync state cannot be read, since it may say sync is on already.
#include <filesystem>

#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"
#include "sync/vault_files.h"

namespace velmor {

namespace fs = std::filesystem;

// The commands: set the busy flag and start the worker, or "SyncInProgress".
Status enable_icloud_sync(AppHandle& app, AppState& state);
Status disable_icloud_sync(AppHandle& app, AppState& state);

// The workers' sequences, run on the calling thread (the commands' threads call these).
void run_enable_icloud_sync(AppHandle& app, AppState& state);
void run_disable_icloud_sync(AppHandle& app, AppState& state);

// Stores the root and raises the vault generation.
void set_vault_root(AppState& state, const fs::path& root);

Result<std::uint64_t> copy_files_with_overwrite(const VaultFileList& files, const fs::path& destination_root,
                                                AppHandle& app, std::uint64_t note_count);
Status copy_order_files_with_overwrite(const fs::path& source_root, const fs::path& destination_root);

}  // namespace velmor
