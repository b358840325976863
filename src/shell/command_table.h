#pragma once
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
