#include "sync/startup_upkeep.h"

#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/split_state_reconcile.h"
#include "sync/startup_housekeeping.h"
#include "sync/vault_files.h"

namespace velmor {

namespace {

void normalize_orders(AppState& state, const fs::path& root, std::string_view page_prefix,
                      std::string_view trash_prefix) {
  shallow_normalize_stored_page_order_best_effort(root, state.write_notices, page_prefix);
  shallow_normalize_stored_trash_order_best_effort(root, state.write_notices, trash_prefix);
}

}  // namespace

void run_local_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root) {
  reconcile_split_state_trash_best_effort(root, state.write_notices, state.app_data_dir);
  (void)ensure_split_order_files(root, state.write_notices);
  normalize_orders(state, root, "[startup][page-order] local shallow normalize:",
                   "[startup][trash-order] local shallow normalize:");
  run_startup_housekeeping_best_effort(app, root);
}

void run_local_fallback_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root) {
  reconcile_split_state_trash_best_effort(root, state.write_notices, state.app_data_dir);
  run_startup_housekeeping_best_effort(app, root);
  (void)ensure_split_order_files(root, state.write_notices);
  normalize_orders(state, root, "[startup][page-order] local fallback shallow normalize:",
                   "[startup][trash-order] local fallback shallow normalize:");
}

void run_icloud_startup_upkeep(AppHandle& app, AppState& state, const fs::path& root) {
  reconcile_split_state_trash_best_effort(root, state.write_notices, state.app_data_dir);
  (void)ensure_split_order_files(root, state.write_notices);
  normalize_orders(state, root, "[startup][page-order] iCloud shallow normalize:",
                   "[startup][trash-order] iCloud shallow normalize:");
  cleanup_icloud_local_data(root);
  run_startup_housekeeping_best_effort(app, root);
}

}  // namespace velmor
