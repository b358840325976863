#include "sync/sync_switch.h"

#include <chrono>
#include <fmt/format.h>
#include <sys/stat.h>

#include "config/asset_scope.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "shell/fs_util.h"
#include "sync/icloud_container.h"
#include "sync/change_watcher.h"
#include "sync/icloud_status.h"
#include "sync/offline_mark.h"
#include "sync/sync_progress.h"
#include "sync/sync_services.h"
#include "sync/sync_state.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

using Stopwatch = std::chrono::steady_clock;

long long ms_since(Stopwatch::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Stopwatch::now() - start).count();
}

void timing_line(std::string_view operation, std::string_view stage, Stopwatch::time_point start,
                 std::uint64_t copied, std::uint64_t notes) {
  log_line(fmt::format("[icloud][timing] {} {} completed in {}ms (files={}, notes={})", operation, stage,
                       ms_since(start), copied, notes));
}

void fail(AppHandle& app, std::string text, std::uint64_t note_count = 0) {
  emit_sync_progress(app, "error", 0, 0, note_count, std::move(text));
}

bool regular_following_links(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status start_switch(AppHandle& app, AppState& state, void (*worker)(AppHandle&, AppState&)) {
  bool expected = false;
  if (!state.sync_in_progress->compare_exchange_strong(expected, true))
    return app_error("SyncInProgress", "A sync operation is already in progress");
  AppHandle* a = &app;
  AppState* s = &state;
  auto busy = state.sync_in_progress;
  if (!sync_services().start_thread([a, s, worker, busy] {
        worker(*a, *s);
        busy->store(false);
      })) {
    busy->store(false);
    return app_error("Internal", "Failed to start the sync thread");
  }
  return ok_status();
}

void do_enable_icloud_sync(AppHandle& app, AppState& state, const fs::path& source, const fs::path& target) {
  emit_sync_progress(app, "preparing", 0, 0, 0);
  auto listed = collect_vault_files(source, /*legacy_pages_as_notes=*/true);
  if (auto* error = std::get_if<std::error_code>(&listed)) return fail(app, "Failed to scan vault: " + os_error_text(*error));
  const auto& files = std::get<VaultFileList>(listed);
  const std::uint64_t total = files.size();
  const std::uint64_t notes = vault_note_count(files);
  auto watch = Stopwatch::now();
  std::uint64_t copied = 0;
  if (notes > 0) {
    auto result = copy_files_with_overwrite(files, target, app, notes);
    if (!result) return fail(app, result.error().message, notes);
    copied = *result;
    if (auto orders = copy_order_files_with_overwrite(source, target); !orders)
      return fail(app, orders.error().message, notes);
  }
  timing_line("enable", "copy", watch, copied, notes);
  (void)ensure_split_order_files(target, state.recent_vault_writes);
  shallow_normalize_stored_page_order_best_effort(target, state.recent_vault_writes,
                                                  "[icloud][page-order] enable sync shallow normalize:");
  shallow_normalize_stored_trash_order_best_effort(target, state.recent_vault_writes,
                                                   "[icloud][trash-order] enable sync shallow normalize:");
  cleanup_icloud_local_data(target);
  watch = Stopwatch::now();
  emit_sync_progress(app, "switching", copied, total, notes);
  const std::string path = lossy_path_text(target);
  if (auto written = write_sync_state(app, {true, path}); !written) return fail(app, written.error().message, notes);
  if (auto started = start_icloud_watcher(app, state, target); !started) {
    std::string text = started.error().message;
    if (auto reverted = write_sync_state(app, {false, path}); !reverted)
      text += ". Failed to revert sync state: " + reverted.error().message;
    return fail(app, text, notes);
  }
  clear_offline_fallback_mark(state.app_data_dir);
  set_vault_root(state, target);
  prime_cached_icloud_sync_status(app, state, true, path, true);
  emit_sync_progress(app, "done", copied, total, notes);
  timing_line("enable", "switching", watch, copied, notes);
  refresh_cached_icloud_sync_status_async(app, state, "after enabling sync");
}

void do_disable_icloud_sync(AppHandle& app, AppState& state, const fs::path& source, const fs::path& local) {
  emit_sync_progress(app, "preparing", 0, 0, 0);
  auto listed = collect_vault_files(source);
  if (auto* error = std::get_if<std::error_code>(&listed))
    return fail(app, "Failed to scan iCloud vault: " + os_error_text(*error));
  const auto& files = std::get<VaultFileList>(listed);
  const std::uint64_t total = files.size();
  const std::uint64_t notes = vault_note_count(files);
  auto watch = Stopwatch::now();
  std::uint64_t copied = 0;
  if (!files.empty()) {
    auto result = copy_files_with_overwrite(files, local, app, notes);
    if (!result) return fail(app, result.error().message, notes);
    copied = *result;
  }
  if (auto orders = copy_order_files_with_overwrite(source, local); !orders)
    return fail(app, orders.error().message, notes);
  timing_line("disable", "copy", watch, copied, notes);
  (void)ensure_split_order_files(local, state.recent_vault_writes);
  shallow_normalize_stored_page_order_best_effort(local, state.recent_vault_writes,
                                                  "[icloud][page-order] disable sync shallow normalize:");
  shallow_normalize_stored_trash_order_best_effort(local, state.recent_vault_writes,
                                                   "[icloud][trash-order] disable sync shallow normalize:");
  watch = Stopwatch::now();
  emit_sync_progress(app, "switching", copied, total, notes);
  if (auto stopped = try_stop_icloud_watcher(); !stopped)
    log_line("[icloud] warning: failed to stop watcher while disabling sync: " + stopped.error().message);
  const std::string path = lossy_path_text(source);
  if (auto written = write_sync_state(app, {false, path}); !written) return fail(app, written.error().message, notes);
  clear_offline_fallback_mark(state.app_data_dir);
  set_vault_root(state, local);
  bool available = true;
  {
    auto cache = state.icloud_status.lock();
    if (!cache.poisoned()) available = cache->available;
  }
  prime_cached_icloud_sync_status(app, state, false, path, available);
  emit_sync_progress(app, "done", copied, total, notes);
  timing_line("disable", "switching", watch, copied, notes);
  refresh_cached_icloud_sync_status_async(app, state, "after disabling sync");
}

}  // namespace

void run_enable_icloud_sync(AppHandle& app, AppState& state) {
  emit_sync_progress(app, "preparing", 0, 0, 0);
  IcloudAvailability availability = resolve_availability();
  if (!availability.available) return fail(app, availability.reason.value_or("iCloud is not available"));
  auto source = get_vault_root(state);
  if (!source) return fail(app, source.error().message);
  auto target = resolve_icloud_documents_dir();
  if (!target) return fail(app, target.error().message);
  if (int err = create_dir_all(*target); err != 0)
    return fail(app, io_error("Failed to create iCloud Documents directory", errno_code(err)).message);
  if (auto laid_out = ensure_vault_layout(*target); !laid_out) return fail(app, laid_out.error().message);
  do_enable_icloud_sync(app, state, *source, *target);
}

void run_disable_icloud_sync(AppHandle& app, AppState& state) {
  emit_sync_progress(app, "preparing", 0, 0, 0);
  auto sync_state = read_sync_state(app);
  if (!sync_state) return fail(app, sync_state.error().message);
  auto local = default_vault_root(app);
  if (!local) return fail(app, local.error().message);
  if (auto laid_out = ensure_vault_layout(*local); !laid_out) return fail(app, laid_out.error().message);
  std::optional<fs::path> source;
  if (sync_state->icloud_path)
    source = fs::path(*sync_state->icloud_path);
  else if (auto docs = resolve_icloud_documents_dir())
    source = *docs;
  auto checked = ensure_disable_source_icloud_available(source);
  if (!checked) return fail(app, checked.error().message);
  do_disable_icloud_sync(app, state, *checked, *local);
}

Status enable_icloud_sync(AppHandle& app, AppState& state) { return start_switch(app, state, run_enable_icloud_sync); }
Status disable_icloud_sync(AppHandle& app, AppState& state) { return start_switch(app, state, run_disable_icloud_sync); }

void set_vault_root(AppState& state, const fs::path& root) {
  {
    auto slot = state.vault_root.lock();
    if (slot.poisoned()) log_line("[icloud] vault root lock poisoned while switching vault; recovering");
    *slot = root;
  }
  state.vault_generation->fetch_add(1);
  refresh_asset_scope(state);
}

Result<std::uint64_t> copy_files_with_overwrite(const VaultFileList& files, const fs::path& destination_root,
                                                AppHandle& app, std::uint64_t note_count) {
  std::uint64_t i = 0;
  for (const auto& [relative, absolute] : files) {
    ++i;
    Status copied = copy_file_atomic(absolute, destination_root / relative);
    emit_sync_progress(app, "copying", i, files.size(), note_count);
    if (!copied) return std::move(copied).error();
  }
  return static_cast<std::uint64_t>(files.size());
}

Status copy_order_files_with_overwrite(const fs::path& source_root, const fs::path& destination_root) {
  for (const char* rel : {".app/page-order.json", ".app/trash-order.json"}) {
    if (!regular_following_links(source_root / rel)) continue;
    if (auto copied = copy_file_atomic(source_root / rel, destination_root / rel); !copied) return copied;
  }
  return ok_status();
}

}  // namespace velmor
