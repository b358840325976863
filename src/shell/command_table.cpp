/*
 * Passes one table by reference through the register functions in a fixed order and returns it
 * filled; the commands' own code lives with their subsystems.
 */
#include "shell/command_table.h"

namespace velmor {

CommandTable build_command_table() {
  CommandTable table;
  register_shell_commands(table);
  register_vault_commands(table);
  register_vault_root_commands(table);
  register_listing_commands(table);
  register_order_commands(table);
  register_formats_commands(table);
  register_sync_commands(table);
  register_asset_commands(table);
  register_pptx_commands(table);
  register_updater_commands(table);
  return table;
}

}  // namespace velmor
