/*
 * Keeps one process-wide record of the latest phase, written by whichever thread reports and read
 * by the status query. A report updates the record before its event goes out, so a query made in
 * answer to the event finds that phase or a later one. Counts and error text travel only in the
 * event.
 */
#include "sync/sync_progress.h"

#include "shell/guarded.h"
#include "sync/sync_services.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

struct OperationState {
  std::optional<std::string> phase;
  std::uint64_t updated_ms = 0;
};

Guarded<OperationState>& operation_state() {
  // Leaked on purpose: a sync thread may still report while static destructors run at exit.
  static auto* state = new Guarded<OperationState>();
  return *state;
}

}  // namespace

OrderedJson icloud_sync_progress_to_json(const IcloudSyncProgress& p) {
  OrderedJson out{{"phase", p.phase}, {"current", p.current}, {"total", p.total}, {"noteCount", p.note_count}};
  if (p.error) out["error"] = *p.error;
  return out;
}

void emit_sync_progress(AppHandle& app, std::string_view phase, std::uint64_t current, std::uint64_t total,
                        std::uint64_t note_count, std::optional<std::string> error) {
  {
    // The lock ends with this block, so sending the event cannot hold up a status query.
    auto op = operation_state().lock();
    if (op.poisoned()) log_line("[icloud] sync operation state lock poisoned; recovering");
    op->phase = std::string(phase);
    op->updated_ms = sync_now_unix_millis();
  }
  app.emit_all("icloud-sync-progress",
               icloud_sync_progress_to_json({std::string(phase), current, total, note_count, std::move(error)}));
}

OrderedJson icloud_sync_operation_status(AppState& state) {
  // Read apart from the phase: a switch sends "done" before its thread clears the flag, so the two
  // can briefly appear together.
  OrderedJson out{{"busy", state.sync_in_progress->load()}};
  auto op = operation_state().lock();
  if (op.poisoned()) log_line("[icloud] sync operation state lock poisoned while reading status; recovering");
  if (op->phase) {
    out["phase"] = *op->phase;
    out["lastUpdatedUnixMs"] = op->updated_ms;
  }
  return out;
}

void reset_sync_operation_state_for_test() { *operation_state().lock() = OperationState{}; }

}  // namespace velmor
