/*
 * Picks the vault a start will use, brings it into shape and publishes it in the shared state.
 * resolve_startup_vault_root reads the sync state and ends in the local vault, the cloud vault, or
 * the local vault as a fallback with a warning. A fallback leaves a time mark in the data
 * directory; a later start that reaches the cloud vault merges local files changed since then and
 * clears the mark only if that worked. store_startup_vault_root then takes the chosen root, so it
 * has to run second.
 */
#include "sync/startup_root.h"

#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>

#include "config/asset_scope.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "sync/change_watcher.h"
#include "sync/icloud_container.h"
#include "sync/icloud_status.h"
#include "sync/offline_mark.h"
#include "sync/startup_upkeep.h"
#include "sync/sync_progress.h"
#include "sync/sync_services.h"
#include "sync/sync_state.h"
#include "sync/vault_files.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"
#include "vault/vault_root.h"

namespace velmor {

namespace {

// Any stat failure counts as missing, a denied permission included. Links are followed, and a
// plain file counts as present.
bool entry_exists(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_regular(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool changed_since(const fs::path& path, std::int64_t since) {
  auto mtime = path_mtime_millis(path);
  // A file whose time cannot be read is not a candidate, and one changed exactly at the limit is.
  return mtime && *mtime >= since;
}

// Moves the cloud copy aside as "{stem}-conflict-{ms}[-k].json" before the local copy replaces it.
MergeOutcome preserve_as_conflict(const fs::path& destination) {
  const fs::path candidate = free_conflict_copy_path(destination, sync_now_unix_millis());
  // A failed rename ends the merge with a message, before the caller can overwrite the cloud copy.
  if (int err = file_system().rename(destination, candidate); err != 0)
    return fmt::format("Failed to preserve iCloud note as conflict {} -> {}: {}", lossy_path_text(destination),
                       lossy_path_text(candidate), os_error_text(err));
  sync_dir_best_effort(destination.parent_path());
  return std::nullopt;
}

}  // namespace

MergeOutcome merge_offline_notes(AppState& state, const fs::path& local_root, const fs::path& target,
                                 std::int64_t since) {
  auto listed = collect_files_recursive(local_root, kPagesDirName);
  if (auto* error = std::get_if<std::error_code>(&listed))
    return fmt::format("Failed to scan local notes for startup merge ({}): {}",
                       lossy_path_text(local_root / kPagesDirName), os_error_text(*error));
  bool any_json = false;
  for (const auto& [rel, absolute] : std::get<VaultFileList>(listed))
    if (rel.extension() == ".json" && rel.filename() != ".json") any_json = true;
  // With no note file in the local vault the merge ends here as a success, and folders, trash and
  // order files are not looked at. The age of the notes plays no part in this test.
  if (!any_json) return std::nullopt;
  struct Step {
    const char* dir;
    bool preserve;
  };
  // Only pages keep the replaced cloud copy. The first failure returns at once: files already
  // copied stay, and the caller keeps the mark so that a later start tries again.
  for (Step step : {Step{"velmor_pages", true}, Step{".app/folders", false}, Step{".app/trash", false},
                    Step{".app/trash_folders", false}})
    if (auto failed = merge_relative_json_dir(local_root, target, step.dir, step.preserve, since)) return failed;
  if (auto failed = merge_order_files_if_newer(local_root, target, since)) return failed;
  (void)ensure_split_order_files(target, state.write_notices);
  // The orders are normalized last, when the copied notes and order files are all in place.
  shallow_normalize_stored_page_order_best_effort(target, state.write_notices,
                                                  "[icloud][page-order] startup merge shallow normalize:");
  shallow_normalize_stored_trash_order_best_effort(target, state.write_notices,
                                                   "[icloud][trash-order] startup merge shallow normalize:");
  return std::nullopt;
}

namespace {

// The counts only feed progress events, so a failed listing becomes zero and does not stop the
// start.
std::uint64_t count_or_zero(const std::variant<VaultFileList, std::error_code>& listed) {
  auto* files = std::get_if<VaultFileList>(&listed);
  return files ? files->size() : 0;
}

}  // namespace

MergeOutcome merge_relative_json_dir(const fs::path& local_root, const fs::path& icloud_root, const fs::path& relative,
                                     bool preserve, std::int64_t since) {
  auto listed = collect_files_recursive(local_root, relative);
  if (auto* error = std::get_if<std::error_code>(&listed))
    return fmt::format("Failed to scan local {} for merge: {}", lossy_path_text(local_root / relative),
                       os_error_text(*error));
  for (const auto& [rel, source] : std::get<VaultFileList>(listed)) {
    if (rel.extension() != ".json" || rel.filename() == ".json") continue;
    // Files untouched since the fallback are not offline edits. Copying them could bring back a
    // note that was deleted in the cloud meanwhile.
    if (!changed_since(source, since)) continue;
    const fs::path destination = icloud_root / rel;
    struct stat st;
    if (::stat(destination.c_str(), &st) == 0) {
      // Something other than a regular file under this name is left alone, and the local file is
      // not merged.
      if (!S_ISREG(st.st_mode)) continue;
      auto newer = file_is_newer(source, destination);
      if (auto* message = std::get_if<std::string>(&newer)) return *message;
      // The newer side wins. With a limit of 49,000, a local file at 60,000 replaces a cloud file
      // at 55,000; against a cloud file at 65,000 nothing is copied, and the local file stays
      // where it is.
      if (!std::get<bool>(newer)) continue;
      // The cloud copy is moved away first, so the copy below lands on a free name. Names that are
      // not standard note names are overwritten without a conflict copy.
      if (preserve && is_standard_note_filename(rel.filename().string()))
        if (auto failed = preserve_as_conflict(destination)) return failed;
    }
    if (auto copied = copy_file_atomic(source, destination); !copied) return copied.error().message;
  }
  return std::nullopt;
}

// Order files are replaced whole, by the same age rule as notes but with no conflict copy.
MergeOutcome merge_order_files_if_newer(const fs::path& local_root, const fs::path& icloud_root, std::int64_t since) {
  for (const char* rel : {".app/page-order.json", ".app/trash-order.json"}) {
    const fs::path source = local_root / rel;
    const fs::path destination = icloud_root / rel;
    if (!is_regular(source) || !changed_since(source, since)) continue;
    bool copy = false;
    struct stat st;
    // A failed stat is taken as a missing cloud file and leads to a copy. A destination that
    // exists but is not a regular file leaves copy false.
    if (::stat(destination.c_str(), &st) != 0) {
      copy = true;
    } else if (S_ISREG(st.st_mode)) {
      auto newer = file_is_newer(source, destination);
      if (auto* message = std::get_if<std::string>(&newer)) return *message;
      copy = std::get<bool>(newer);
    }
    if (copy)
      if (auto copied = copy_file_atomic(source, destination); !copied) return copied.error().message;
  }
  return std::nullopt;
}

Result<VaultRootResponse> resolve_startup_vault_root(AppHandle& app, AppState& state, const fs::path& local_root) {
  emit_sync_progress(app, "preparing", 0, 0, 0);
  // The local vault is laid out whatever the sync state says, because every fallback below opens
  // it.
  if (auto laid_out = ensure_vault_layout(local_root); !laid_out) return std::move(laid_out).error();
  auto read = read_sync_state_at_startup(app);
  if (!read) return std::move(read).error();
  if (read->reading == SyncStateReading::Unreadable) {
    // Sync may be on: what is written into the local vault now is offline editing, merged into
    // the cloud vault by the next start that reads the file, or by turning sync off.
    run_local_fallback_startup_upkeep(app, state, local_root);
    // The time is taken after the upkeep, so files the upkeep wrote more than a second before it
    // fall outside the later merge.
    record_offline_fallback_mark(state.app_data_dir, static_cast<std::int64_t>(sync_now_unix_millis()));
    stop_icloud_watcher();
    emit_sync_progress(app, "done", 0, 0, 0);
    return VaultRootResponse{local_root, std::string(kUnreadableSyncStateWarning)};
  }
  const SyncStateFile* sync_state = &read->state;
  if (!sync_state->icloud_enabled) {
    run_local_startup_upkeep(app, state, local_root);
    emit_sync_progress(app, "done", 0, 0, 0);
    stop_icloud_watcher();
    // Sync also counts as off when the damaged settings were set aside; the warning tells that
    // case from a plain local start.
    const bool set_aside = read->reading == SyncStateReading::SetAside;
    return VaultRootResponse{local_root, set_aside ? std::optional<std::string>(kDamagedSyncStateWarning) : std::nullopt};
  }
  fs::path target;
  // A stored path is used as it is. Failing to find the documents directory is returned as an
  // error and does not fall back to the local vault.
  if (sync_state->icloud_path) {
    target = *sync_state->icloud_path;
  } else {
    auto docs = resolve_icloud_documents_dir();
    if (!docs) return std::move(docs).error();
    target = *docs;
  }

  if (!entry_exists(target)) {
    auto clock = sync_services().clock;
    bool present = false;
    const std::string text = lossy_path_text(target);
    // Each attempt sleeps before it looks, so a vault that appears after 5 s is found on the third
    // try, at about 6 s, and a missing one costs about 10 s.
    for (int attempt = 1; attempt <= kStartupRetries && !present; ++attempt) {
      log_line(fmt::format("[icloud][debug] iCloud docs unavailable; retry {}/{} in {}s ({})", attempt,
                           kStartupRetries, kStartupRetryDelay.count(), text));
      clock->sleep_for(kStartupRetryDelay);
      if (entry_exists(target)) {
        present = true;
        log_line(fmt::format("[icloud][debug] iCloud docs became available after retry {}/{} ({})", attempt,
                             kStartupRetries, text));
      }
    }
    if (!present) {
      run_local_fallback_startup_upkeep(app, state, local_root);
      record_offline_fallback_mark(state.app_data_dir, static_cast<std::int64_t>(sync_now_unix_millis()));
      stop_icloud_watcher();
      emit_sync_progress(app, "done", 0, 0, 0);
      return VaultRootResponse{local_root, std::string(kFallbackWarning)};
    }
  }

  if (auto laid_out = ensure_vault_layout(target); !laid_out) return std::move(laid_out).error();
  std::optional<std::string> warning;
  if (auto mark = read_offline_fallback_mark(state.app_data_dir)) {
    // File times come from the kernel's coarse clock, which can trail the mark's clock by a
    // few milliseconds: a second's slack keeps an edit made right after the fall-back.
    const std::int64_t since = *mark - 1000;
    // A failed merge does not stop the start: the cloud vault still opens, with a warning, and the
    // mark stays for the next try.
    if (auto failed = merge_offline_notes(state, local_root, target, since)) {
      log_line("[icloud] warning: failed to merge local fallback vault into iCloud on startup: " + *failed);
      warning = kMergeFailedWarning;
    } else {
      clear_offline_fallback_mark(state.app_data_dir);
    }
  }
  // Runs after the merge, so the files just copied are reconciled as well.
  run_icloud_startup_upkeep(app, state, target);
  const std::uint64_t notes = count_or_zero(collect_files_recursive(target, kPagesDirName));
  const std::uint64_t files = count_or_zero(collect_vault_files(target));
  emit_sync_progress(app, "switching", files, files, notes);
  // The watcher starts once the merge and the upkeep have made their writes. If it cannot start,
  // the whole start fails and no "done" event is sent.
  if (auto started = start_icloud_watcher(app, state, target); !started) return std::move(started).error();
  emit_sync_progress(app, "done", files, files, notes);
  return VaultRootResponse{target, warning};
}

Result<VaultRootResponse> store_startup_vault_root(AppHandle& app, AppState& state, VaultRootResponse chosen) {
  {
    // The inner scope releases the lock before the refreshes below, which are handed the same
    // state.
    auto slot = state.vault_root.lock();
    if (slot.poisoned()) return app_error("InvalidVault", "Folder state unavailable");
    *slot = chosen.vault_root;
  }
  // Raised only once the new root is stored, so code that sees the new generation does not find
  // the old root.
  state.vault_generation->fetch_add(1);
  // The root is already in place, so a failed status refresh is logged and the start still
  // succeeds.
  if (auto refreshed = refresh_cached_icloud_sync_status(app, state, true); !refreshed)
    log_line("[icloud] warning: failed to refresh iCloud status cache after startup init: " + refreshed.error().message);
  refresh_asset_scope(state);
  return chosen;
}


}  // namespace velmor
