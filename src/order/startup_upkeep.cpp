/*
 * Runs the start-up repairs of a local vault in a fixed order, with no step's result deciding
 * whether the next one runs. Reconciliation comes first because it settles which copies remain;
 * the order files are ensured and normalised after that, and the housekeeping closes the sequence.
 */
#include "order/startup_upkeep.h"

#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/split_state_reconcile.h"
#include "order/startup_housekeeping.h"

namespace velmor {

void run_local_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root) {
  reconcile_split_state_trash_best_effort(root, state.recent_vault_writes, state.app_data_dir);
  (void)ensure_split_order_files(root, state.recent_vault_writes);
  shallow_normalize_stored_page_order_best_effort(root, state.recent_vault_writes,
                                                  "[startup][page-order] local shallow normalize:");
  shallow_normalize_stored_trash_order_best_effort(root, state.recent_vault_writes,
                                                   "[startup][trash-order] local shallow normalize:");
  run_startup_housekeeping_best_effort(app, root);
}

}  // namespace velmor
