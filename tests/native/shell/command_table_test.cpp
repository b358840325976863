// The whole command table: every name the interface may call and whether it runs on the calling
// thread ("sync"), starts there with its work (and, for some, the reading of its arguments) on
// the blocking pool, answered in the caller's order ("sync_off_main"), starts there and answers
// from a later main-loop callback ("deferred"), or runs as a task with its file work on the
// blocking pool ("async"). A command added, renamed or moved to another mode must be added here
// too. Every command whose work is a file's size (imports, exports, the clipboard's image, a
// page's reading and writing) or that waits for a sync switch (page and folder writes) runs off
// the main thread.
#include <gtest/gtest.h>

#include "shell/command_table.h"

namespace velmor {
namespace {

TEST(CommandTable, ListsEveryNameWithItsMode) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"asset_path", "sync"},
      {"check_for_update", "async"},
      {"check_icloud_available", "sync"},
      {"cleanup_missing_images", "sync_off_main"},
      {"complete_onboarding", "sync"},
      {"copy_image_to_clipboard", "deferred"},
      {"create_folder", "sync_off_main"},
      {"create_page", "sync_off_main"},
      {"delete_page", "sync_off_main"},
      {"delete_trashed_folder", "sync_off_main"},
      {"delete_trashed_page", "sync_off_main"},
      {"disable_icloud_sync", "sync"},
      {"download_and_install_update", "async"},
      {"empty_trash", "sync_off_main"},
      {"enable_icloud_sync", "sync"},
      {"export_markdown_assets", "async"},
      {"export_markdown_bundle", "async"},
      {"export_single_file", "sync_off_main"},
      {"gc_assets", "sync_off_main"},
      {"get_icloud_sync_operation_status", "sync"},
      {"get_icloud_sync_status", "sync"},
      {"get_sync_folder", "sync"},
      {"get_vault", "sync"},
      {"has_completed_onboarding", "sync"},
      {"hydrate_page_metadata", "sync"},
      {"import_image_from_clipboard", "deferred"},
      {"import_image_paths", "sync_off_main"},
      {"import_pptx", "sync_off_main"},
      {"init_default_vault", "async"},
      {"list_folders", "sync"},
      {"list_page_versions", "sync"},
      {"list_pages", "sync_off_main"},
      {"list_trashed_folders", "async"},
      {"list_trashed_pages", "async"},
      {"migrate_vault", "sync_off_main"},
      {"move_page_to_folder", "async"},
      {"read_clipboard_text", "deferred"},
      {"read_import_text_file", "sync_off_main"},
      {"read_page", "sync_off_main"},
      {"read_page_order", "sync"},
      {"read_trashed_page", "sync_off_main"},
      {"release_update", "sync"},
      {"rename_folder", "async"},
      {"reset_local_data", "sync"},
      {"resolve_icloud_conflict", "sync_off_main"},
      {"restore_folder", "async"},
      {"restore_page", "async"},
      {"restore_page_version", "sync_off_main"},
      {"reveal_vault_paths", "sync"},
      {"scan_icloud_conflicts", "sync"},
      {"scan_image_health", "sync_off_main"},
      {"scan_vault_integrity", "async"},
      {"search_pages", "sync_off_main"},
      {"set_sync_folder", "sync"},
      {"set_vault", "sync"},
      {"signal_ready_to_reveal", "sync"},
      {"snapshot_page_version", "sync_off_main"},
      {"sync_menu_settings", "sync"},
      {"trash_folder", "async"},
      {"trash_page", "sync_off_main"},
      {"write_image_bytes", "sync_off_main"},
      {"write_page", "sync_off_main"},
      {"write_page_order", "async"},
  };
  EXPECT_EQ(build_command_table().listing(), expected);
}

}  // namespace
}  // namespace velmor
