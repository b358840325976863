#include "sync/sync_switch.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/asset_scope.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "shell/fs_util.h"
#include "shell/vault_switch_gate.h"
#include "sync/icloud_container.h"
#include "sync/change_watcher.h"
#include "sync/copy_back_split.h"
#include "sync/icloud_status.h"
#include "sync/offline_mark.h"
#include "sync/startup_root.h"
#include "sync/sync_progress.h"
#include "sync/sync_services.h"
#include "sync/sync_state.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"
#include "vault/vault_root.h"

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

// Recorded with the sync state: turning sync off tells by it which local copies changed since.
std::int64_t switch_moment() { return static_cast<std::int64_t>(sync_now_unix_millis()); }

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

// What the first pass copied of each file (by path relative to the vault root), so the last
// pass can tell what changed in the vault copied from while the first one ran.
using CopiedFiles = std::map<fs::path, struct stat>;

bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// How one switch copies: the direction, whether a newer note in the destination is kept as a
// conflict copy, and what its first pass copied.
struct SwitchCopy {
  fs::path source, destination;
  bool keep_newer_notes = false;
  CopiedFiles copied;
  // Set for the last pass: each file it copies is flushed on its own (the first pass's copies
  // are flushed at once, before writes are held).
  std::vector<fs::path>* to_flush = nullptr;
  // The folders copies were renamed into, flushed once after the first pass.
  std::set<fs::path> renamed_into;
};

// The first pass's copies, then the folders it renamed them into, to the device.
Status flush_first_pass(SwitchCopy& copy) {
  if (auto flushed = flush_file_system_of(copy.destination); !flushed) return flushed;
  for (const auto& dir : copy.renamed_into) sync_dir_best_effort(dir);
  copy.renamed_into.clear();
  return ok_status();
}

std::vector<fs::path> order_files_of(const fs::path& root) {
  return {root / ".app/page-order.json", root / ".app/trash-order.json"};
}

// Each file, then each folder that holds one, to the device.
Status flush_copies(const std::vector<fs::path>& files) {
  std::set<fs::path> dirs;
  for (const auto& file : files) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    int err = fd.valid() ? sync_fd(fd.get()) : errno;
    if (err == ENOENT) continue;  // an order file the source lacks
    if (err != 0) return io_error("Failed to flush " + lossy_path_text(file), errno_code(err));
    dirs.insert(file.parent_path());
  }
  for (const auto& dir : dirs) sync_dir_best_effort(dir);
  return ok_status();
}

// A note the destination holds in a newer version than the one about to replace it (changed
// on another machine meanwhile) is kept beside it under a conflict name, which the conflict
// scan reports.
Status keep_newer_destination_note(const fs::path& relative, const fs::path& source, const fs::path& destination) {
  if (relative.empty() || *relative.begin() != kPagesDirName || !is_standard_note_filename(relative.filename().string()))
    return ok_status();
  struct stat st;
  if (::stat(destination.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ok_status();
  auto newer = file_is_newer(destination, source);
  if (!std::holds_alternative<bool>(newer) || !std::get<bool>(newer)) return ok_status();
  return copy_file_atomic(destination, free_conflict_copy_path(destination, sync_now_unix_millis()));
}

// A file that is gone by the time it is copied (a page trashed or moved, an image swept, since
// the listing) is no error: false, and nothing is copied.
bool vanished(const fs::path& source) {
  struct stat st;
  return ::lstat(source.c_str(), &st) != 0 && errno == ENOENT;
}

Result<bool> copy_one(SwitchCopy& copy, const fs::path& relative, const fs::path& absolute) {
  const fs::path destination = copy.destination / relative;
  if (copy.keep_newer_notes)
    if (auto kept = keep_newer_destination_note(relative, absolute, destination); !kept) return std::move(kept).error();
  struct stat st;
  if (auto copied = copy_file_atomic(absolute, destination, &st, copy.to_flush ? nullptr : &copy.renamed_into); !copied) {
    if (vanished(absolute)) return false;
    return std::move(copied).error();
  }
  copy.copied[relative] = st;
  if (copy.to_flush) copy.to_flush->push_back(destination);
  return true;
}

// One "copying" event per file, also for a failed copy.
Result<std::uint64_t> copy_files_with_overwrite(SwitchCopy& copy, const VaultFileList& files, AppHandle& app,
                                                std::uint64_t note_count) {
  std::uint64_t i = 0;
  for (const auto& [relative, absolute] : files) {
    ++i;
    Result<bool> copied = copy_one(copy, relative, absolute);
    emit_sync_progress(app, "copying", i, files.size(), note_count);
    if (!copied) return std::move(copied).error();
  }
  return static_cast<std::uint64_t>(files.size());
}

// The last pass, with writes held: files changed or added since the first pass are copied
// again, and files the first pass copied that are gone now (trashed, moved, deleted meanwhile)
// are removed from the destination too.
Status copy_changes_since_first_pass(SwitchCopy& copy, const VaultFileList& files) {
  std::vector<fs::path> recopied;
  copy.to_flush = &recopied;
  std::set<fs::path> present;
  for (const auto& [relative, absolute] : files) {
    present.insert(relative);
    auto known = copy.copied.find(relative);
    struct stat st;
    if (known != copy.copied.end() && ::stat(absolute.c_str(), &st) == 0 && same_file_state(st, known->second)) continue;
    auto copied = copy_one(copy, relative, absolute);
    if (!copied) return std::move(copied).error();
    if (!*copied) present.erase(relative);  // gone now: as if it had not been listed
  }
  for (const auto& [relative, st] : copy.copied)
    if (!present.contains(relative) && ::unlink((copy.destination / relative).c_str()) == 0)
      sync_dir_best_effort((copy.destination / relative).parent_path());
  copy.to_flush = nullptr;
  return flush_copies(recopied);
}

// Writes into the vault the switch copies into must wait for the whole switch, or the copy
// would overwrite them: so when that vault is already the current one (turning sync off after
// a fall-back to the local vault), writes are held from the start.
bool writes_into_destination(AppState& state, const fs::path& destination) {
  auto root = get_vault_root(state);
  return root && *root == destination;
}

void do_enable_icloud_sync(AppHandle& app, AppState& state, const fs::path& source, const fs::path& target) {
  emit_sync_progress(app, "preparing", 0, 0, 0);
  std::optional<VaultSwitchClosure> held;
  if (writes_into_destination(state, target)) held.emplace(state);
  auto listed = collect_vault_files(source, /*legacy_pages_as_notes=*/true, /*whole_image_store=*/true);
  if (auto* error = std::get_if<std::error_code>(&listed)) return fail(app, "Failed to scan vault: " + os_error_text(*error));
  const auto& files = std::get<VaultFileList>(listed);
  const std::uint64_t total = files.size();
  const std::uint64_t notes = vault_note_count(files);
  auto watch = Stopwatch::now();
  SwitchCopy copy{source, target, /*keep_newer_notes=*/true, {}};
  std::uint64_t copied = 0;
  if (notes > 0) {
    auto result = copy_files_with_overwrite(copy, files, app, notes);
    if (!result) return fail(app, result.error().message, notes);
    copied = *result;
  }
  timing_line("enable", "copy", watch, copied, notes);
  if (copied > 0)
    if (auto flushed = flush_first_pass(copy); !flushed) return fail(app, flushed.error().message, notes);

  // From here to the root change no page write or image import runs: what they answered before
  // is copied below, what they answer after lands in the vault switched to.
  if (!held) held.emplace(state);
  auto relisted = collect_vault_files(source, /*legacy_pages_as_notes=*/true, /*whole_image_store=*/true);
  if (auto* error = std::get_if<std::error_code>(&relisted))
    return fail(app, "Failed to scan vault: " + os_error_text(*error), notes);
  const auto& now_files = std::get<VaultFileList>(relisted);
  if (vault_note_count(now_files) > 0) {
    if (auto changes = copy_changes_since_first_pass(copy, now_files); !changes) return fail(app, changes.error().message, notes);
    if (auto orders = copy_order_files_with_overwrite(source, target); !orders)
      return fail(app, orders.error().message, notes);
    if (auto flushed = flush_copies(order_files_of(target)); !flushed) return fail(app, flushed.error().message, notes);
  }
  (void)ensure_split_order_files(target, state.write_notices);
  shallow_normalize_stored_page_order_best_effort(target, state.write_notices,
                                                  "[icloud][page-order] enable sync shallow normalize:");
  shallow_normalize_stored_trash_order_best_effort(target, state.write_notices,
                                                   "[icloud][trash-order] enable sync shallow normalize:");
  cleanup_icloud_local_data(target);
  // Every copy is on the disk before the switch is recorded: a crash then finds either the old
  // record with the old vault whole, or the new one with the new vault whole.
  watch = Stopwatch::now();
  emit_sync_progress(app, "switching", copied, total, notes);
  const std::string path = lossy_path_text(target);
  if (auto written = write_sync_state(app, {true, path, switch_moment()}); !written)
    return fail(app, written.error().message, notes);
  if (auto started = start_icloud_watcher(app, state, target); !started) {
    std::string text = started.error().message;
    if (auto reverted = write_sync_state(app, {false, path, switch_moment()}); !reverted)
      text += ". Failed to revert sync state: " + reverted.error().message;
    return fail(app, text, notes);
  }
  clear_offline_fallback_mark(state.app_data_dir);
  set_vault_root(state, target);
  held->moved(source, target);
  held.reset();
  prime_cached_icloud_sync_status(app, state, true, path, true);
  emit_sync_progress(app, "done", copied, total, notes);
  timing_line("enable", "switching", watch, copied, notes);
  refresh_cached_icloud_sync_status_async(app, state, "after enabling sync");
}

void do_disable_icloud_sync(AppHandle& app, AppState& state, const fs::path& source, const fs::path& local,
                            std::optional<std::int64_t> sync_on_since_ms) {
  emit_sync_progress(app, "preparing", 0, 0, 0);
  std::optional<VaultSwitchClosure> held;
  if (writes_into_destination(state, local)) held.emplace(state);
  // Notes edited in the local vault while the cloud vault was missing go into the cloud vault
  // first, or the copy back below would overwrite them.
  if (auto mark = read_offline_fallback_mark(state.app_data_dir)) {
    // A second's slack for the kernel's coarse file times, as at start-up.
    if (auto failed = merge_offline_notes(state, local, source, *mark - 1000))
      return fail(app, "Failed to merge notes edited offline: " + *failed);
  }
  auto listed = collect_vault_files(source, /*legacy_pages_as_notes=*/false, /*whole_image_store=*/true);
  if (auto* error = std::get_if<std::error_code>(&listed))
    return fail(app, "Failed to scan iCloud vault: " + os_error_text(*error));
  const auto& files = std::get<VaultFileList>(listed);
  const std::uint64_t total = files.size();
  const std::uint64_t notes = vault_note_count(files);
  auto watch = Stopwatch::now();
  SwitchCopy copy{source, local, /*keep_newer_notes=*/false, {}};
  std::uint64_t copied = 0;
  if (!files.empty()) {
    auto result = copy_files_with_overwrite(copy, files, app, notes);
    if (!result) return fail(app, result.error().message, notes);
    copied = *result;
  }
  timing_line("disable", "copy", watch, copied, notes);
  if (copied > 0)
    if (auto flushed = flush_first_pass(copy); !flushed) return fail(app, flushed.error().message, notes);

  if (!held) held.emplace(state);
  auto relisted = collect_vault_files(source, /*legacy_pages_as_notes=*/false, /*whole_image_store=*/true);
  if (auto* error = std::get_if<std::error_code>(&relisted))
    return fail(app, "Failed to scan iCloud vault: " + os_error_text(*error), notes);
  if (auto changes = copy_changes_since_first_pass(copy, std::get<VaultFileList>(relisted)); !changes)
    return fail(app, changes.error().message, notes);
  if (auto orders = copy_order_files_with_overwrite(source, local); !orders)
    return fail(app, orders.error().message, notes);
  if (auto flushed = flush_copies(order_files_of(local)); !flushed) return fail(app, flushed.error().message, notes);
  // The copy back removes no local file: a page trashed or restored in the cloud vault would
  // stand in both places here. Before the order upkeep, which then drops the removed side.
  if (sync_on_since_ms)
    settle_pages_in_two_places(local, source, *sync_on_since_ms, state.write_notices, state.app_data_dir);
  (void)ensure_split_order_files(local, state.write_notices);
  shallow_normalize_stored_page_order_best_effort(local, state.write_notices,
                                                  "[icloud][page-order] disable sync shallow normalize:");
  shallow_normalize_stored_trash_order_best_effort(local, state.write_notices,
                                                   "[icloud][trash-order] disable sync shallow normalize:");
  watch = Stopwatch::now();
  emit_sync_progress(app, "switching", copied, total, notes);
  if (auto stopped = try_stop_icloud_watcher(); !stopped)
    log_line("[icloud] warning: failed to stop watcher while disabling sync: " + stopped.error().message);
  const std::string path = lossy_path_text(source);
  if (auto written = write_sync_state(app, {false, path, switch_moment()}); !written)
    return fail(app, written.error().message, notes);
  clear_offline_fallback_mark(state.app_data_dir);
  set_vault_root(state, local);
  held->moved(source, local);
  held.reset();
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
  std::lock_guard whole(vault_switch_gate().whole_switch);
  emit_sync_progress(app, "preparing", 0, 0, 0);
  // A sync state the system fails to read may say sync is on already, with the cloud vault
  // ahead of this one: copying this vault over it would bury the newer notes.
  if (auto stored = read_sync_state(app); !stored) return fail(app, stored.error().message);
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
  std::lock_guard whole(vault_switch_gate().whole_switch);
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
  do_disable_icloud_sync(app, state, *checked, *local, sync_switched_at_ms(app, *sync_state));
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
  SwitchCopy copy{{}, destination_root, false, {}};
  auto copied = copy_files_with_overwrite(copy, files, app, note_count);
  for (const auto& dir : copy.renamed_into) sync_dir_best_effort(dir);
  return copied;
}

Status copy_order_files_with_overwrite(const fs::path& source_root, const fs::path& destination_root) {
  for (const char* rel : {".app/page-order.json", ".app/trash-order.json"}) {
    if (!regular_following_links(source_root / rel)) continue;
    if (auto copied = copy_file_atomic(source_root / rel, destination_root / rel); !copied) return copied;
  }
  return ok_status();
}

}  // namespace velmor
