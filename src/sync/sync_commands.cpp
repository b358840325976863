// The sync commands: the cloud status, the switches, conflicts and importing another vault.
#include "shell/command_table.h"
#include "sync/conflicts.h"
#include "sync/icloud_container.h"
#include "sync/icloud_status.h"
#include "shell/user_paths.h"
#include "sync/migrate_vault.h"
#include "sync/sync_folder_choice.h"
#include "sync/sync_progress.h"
#include "sync/sync_switch.h"

namespace velmor {

namespace {

// The status is already JSON, so answer gets a converter that hands it back unchanged.
OrderedJson identity(const OrderedJson& value) { return value; }

Answer enable_icloud_sync_command(CommandContext& context, CommandArgs&) {
  return answer(enable_icloud_sync(context.app, *context.state));
}

Answer disable_icloud_sync_command(CommandContext& context, CommandArgs&) {
  return answer(disable_icloud_sync(context.app, *context.state));
}

Answer get_icloud_sync_status_command(CommandContext& context, CommandArgs&) {
  return answer(get_icloud_sync_status(*context.state), identity);
}

Answer get_icloud_sync_operation_status_command(CommandContext& context, CommandArgs&) {
  // Returned without answer, as there is no failure to turn into an error here.
  return icloud_sync_operation_status(*context.state);
}

// Registered with needs_state=false, like get_sync_folder_command. Neither handler touches the
// context, and that has to stay so while the flag is set.
Answer check_icloud_available_command(CommandContext&, CommandArgs&) {
  return icloud_availability_to_json(resolve_availability());
}

Answer scan_icloud_conflicts_command(CommandContext& context, CommandArgs&) {
  return answer(scan_icloud_conflicts(context.app, *context.state));
}

Answer resolve_icloud_conflict_command(CommandContext& context, CommandArgs& args) {
  std::string note_id = args.text("noteId");
  std::string conflict_path = args.text("conflictPath");
  bool keep_other = args.flag("keepOtherVersion");
  return answer(resolve_icloud_conflict(*context.state, note_id, conflict_path, keep_other));
}

Answer migrate_vault_command(CommandContext& context, CommandArgs& args) {
  std::string path = args.text("path");
  // The path comes from the page, so it must be among the paths already chosen, and as a folder.
  // This check has to come before migrate_vault, which is given the raw text.
  auto chosen = require_chosen(context.state->chosen_paths, path, {PathChoice::Folder}, {"InvalidVault", "Invalid folder: the path"});
  if (!chosen) return std::move(chosen).error();
  return answer(migrate_vault(*context.state, path), migrate_vault_response_to_json);
}

Answer get_sync_folder_command(CommandContext&, CommandArgs&) {
  return sync_folder_setting_to_json(current_sync_folder_setting());
}

Answer set_sync_folder_command(CommandContext& context, CommandArgs& args) {
  std::string path = args.text("path");
  auto chosen = choose_sync_folder(context.app, *context.state, path);
  // A refused folder returns before the refresh, so no status change is announced for it.
  if (!chosen) return std::move(chosen).error();
  // Availability follows the new folder at once; the page hears it as a status change.
  (void)refresh_cached_icloud_sync_status(context.app, *context.state, /*emit=*/true);
  // The answer is the stored choice, whether or not the status refresh worked.
  return sync_folder_setting_to_json(*chosen);
}

}  // namespace

// Binds each command name to its handler; callers use these strings, so renaming one breaks them
// even though the code still builds. The kind of registration matters too: a handler that may copy
// much or wait long belongs on the pool, and one that reads context.state must not be given
// needs_state=false.
void register_sync_commands(CommandTable& table) {
  table.add_sync("enable_icloud_sync", enable_icloud_sync_command);
  table.add_sync("disable_icloud_sync", disable_icloud_sync_command);
  table.add_sync("get_icloud_sync_status", get_icloud_sync_status_command);
  table.add_sync("get_icloud_sync_operation_status", get_icloud_sync_operation_status_command);
  table.add_sync("check_icloud_available", check_icloud_available_command, /*needs_state=*/false);
  table.add_sync("scan_icloud_conflicts", scan_icloud_conflicts_command);
  // They copy notes of any size, and the resolution waits for a sync switch's last copies.
  table.add_sync_on_pool("resolve_icloud_conflict", resolve_icloud_conflict_command);
  table.add_sync_on_pool("migrate_vault", migrate_vault_command);
  table.add_sync("get_sync_folder", get_sync_folder_command, /*needs_state=*/false);
  table.add_sync("set_sync_folder", set_sync_folder_command);
}

}  // namespace velmor
