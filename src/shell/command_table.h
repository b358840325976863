#pragma once
// The command table: every name the interface may call. Each subsystem registers its own
// commands in its `register_*_commands` (beside the code they run), and `build_command_table`
// joins them. A command added, renamed or given another mode is listed with that mode in
// tests/native/shell/command_table_test.cpp as well.
#include "shell/dispatcher.h"

namespace velmor {

// Every command of the program, registered by the subsystem that implements it.
CommandTable build_command_table();

// Each subsystem's share of the table.
void register_shell_commands(CommandTable& table);
void register_vault_commands(CommandTable& table);
void register_vault_root_commands(CommandTable& table);
void register_listing_commands(CommandTable& table);
void register_order_commands(CommandTable& table);
void register_formats_commands(CommandTable& table);
void register_sync_commands(CommandTable& table);
void register_asset_commands(CommandTable& table);
void register_image_upkeep_commands(CommandTable& table);
void register_pptx_commands(CommandTable& table);
void register_updater_commands(CommandTable& table);

}  // namespace velmor
