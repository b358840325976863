// The vault root commands: the current root, another folder chosen, and the start-up choice.
#include "order/vault_selection.h"
#include "shell/command_table.h"
#include "sync/startup_root.h"
#include "vault/vault_paths.h"
#include "vault/vault_root.h"

namespace velmor {

namespace {

Answer get_vault_command(CommandContext& context, CommandArgs&) {
  return answer(ensure_default_vault_root(*context.state, context.app),
                [](const fs::path& root) { return vault_root_response_to_json({root, std::nullopt}); });
}

Answer set_vault_command(CommandContext& context, CommandArgs& args) {
  std::string path = args.text("path");
  // A missing config directory does not fail the command; the selection is simply called without
  // one.
  DirResult config = context.app.app_config_dir();
  auto* config_dir = std::get_if<fs::path>(&config);
  return answer(select_vault_folder(*context.state, path, config_dir ? std::optional(*config_dir) : std::nullopt),
                vault_root_response_to_json);
}

// The default root is worked out here, before the pool runs the work, and its error is carried
// along until then. The work holds plain pointers, so the app and its state must outlive it.
PoolWork init_default_vault_command(CommandContext& context, CommandArgs&) {
  AppState* state = context.state;
  AppHandle* app = &context.app;
  Result<fs::path> local_root = default_vault_root(*app);
  return [state, app, local_root = std::move(local_root)](const std::optional<fs::path>&) -> Answer {
    if (!local_root) return local_root.error();
    // The root is first chosen, then stored; a failed choice returns before the store, which is
    // not called.
    auto chosen = resolve_startup_vault_root(*app, *state, *local_root);
    if (!chosen) return std::move(chosen).error();
    return answer(store_startup_vault_root(*app, *state, std::move(chosen).value()), vault_root_response_to_json);
  };
}

}  // namespace

void register_vault_root_commands(CommandTable& table) {
  table.add_sync("get_vault", get_vault_command);
  table.add_sync("set_vault", set_vault_command);
  // The work ignores the root it is handed, in keeping with reads_vault_root being false: this
  // command is what settles the root at start-up.
  table.add_async("init_default_vault", init_default_vault_command, /*reads_vault_root=*/false,
                  "Startup vault initialization task failed: ");
}

}  // namespace velmor
