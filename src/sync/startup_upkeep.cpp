#include "sync/startup_upkeep.h"

#include <functional>
#include <optional>
#include <string>

#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/split_state_reconcile.h"
#include "sync/startup_fingerprint.h"
#include "sync/startup_housekeeping.h"
#include "sync/vault_files.h"

namespace velmor {

namespace {

// The split order files and the shallow normalisations against the directories as the
// reconciliation listed them: no step between adds or removes a "<uuid>.json" name (the
// housekeeping removes only ".tmp-" names).
void order_repairs(AppState& state, const fs::path& root, const SplitInventory& listed, std::string_view page_prefix,
                   std::string_view trash_prefix) {
  (void)ensure_split_order_files(root, state.write_notices, listed);
  shallow_normalize_stored_page_order_best_effort(root, state.write_notices, page_prefix, listed.active);
  shallow_normalize_stored_trash_order_best_effort(root, state.write_notices, trash_prefix, listed.trashed);
}

// The reconciliation and the order repairs read every page and trashed page; over directories
// exactly as the last clean upkeep left them they have nothing to do, so `full` runs only when
// the fingerprint differs from the recorded one, and `always` (the steps that depend on time or
// on what lies outside those directories) runs every start. Never recorded while a sequence is
// half done: the record is removed first and written only after the whole sequence.
void run_unless_unchanged(AppState& state, const fs::path& root,
                          const std::function<void()>& full, const std::function<void()>& always) {
  // Without a record (a first start, or the last upkeep did not finish) there is nothing to
  // compare with: no pass before the upkeep.
  if (const std::optional<std::string> recorded = recorded_startup_fingerprint(state.app_data_dir)) {
    if (startup_vault_fingerprint(root) == recorded) {
      always();
      return;
    }
    forget_startup_fingerprint(state.app_data_dir);
  }
  {
    OrderParseMemo memo;
    full();
  }
  if (auto after = startup_vault_fingerprint(root)) record_startup_fingerprint(state.app_data_dir, *after);
}

}  // namespace

void run_local_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root) {
  run_unless_unchanged(
      state, root,
      [&] {
        const SplitInventory listed =
            reconcile_split_state_trash_best_effort(root, state.write_notices, state.app_data_dir);
        order_repairs(state, root, listed, "[startup][page-order] local shallow normalize:",
                      "[startup][trash-order] local shallow normalize:");
        run_startup_housekeeping_best_effort(app, root);
      },
      [&] { run_startup_housekeeping_best_effort(app, root); });
}

void run_local_fallback_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root) {
  run_unless_unchanged(
      state, root,
      [&] {
        const SplitInventory listed =
            reconcile_split_state_trash_best_effort(root, state.write_notices, state.app_data_dir);
        run_startup_housekeeping_best_effort(app, root);
        order_repairs(state, root, listed, "[startup][page-order] local fallback shallow normalize:",
                      "[startup][trash-order] local fallback shallow normalize:");
      },
      [&] { run_startup_housekeeping_best_effort(app, root); });
}

void run_icloud_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root) {
  run_unless_unchanged(
      state, root,
      [&] {
        const SplitInventory listed =
            reconcile_split_state_trash_best_effort(root, state.write_notices, state.app_data_dir);
        order_repairs(state, root, listed, "[startup][page-order] iCloud shallow normalize:",
                      "[startup][trash-order] iCloud shallow normalize:");
        cleanup_icloud_local_data(root);
        run_startup_housekeeping_best_effort(app, root);
      },
      [&] {
        cleanup_icloud_local_data(root);
        run_startup_housekeeping_best_effort(app, root);
      });
}

}  // namespace velmor
