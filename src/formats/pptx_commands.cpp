// The PowerPoint import command.
#include "formats/pptx_import.h"
#include "shell/command_table.h"
#include "shell/user_paths.h"

namespace velmor {

namespace {

Answer import_pptx_command(CommandContext& context, CommandArgs& args) {
  std::string path = args.text("path");
  std::optional<std::string> folder_id = args.optional_text("folderId");
  auto chosen = require_chosen(context.state->chosen_paths, path, {PathChoice::OpenFile}, {"ImportError", "PPTX file"});
  if (!chosen) return std::move(chosen).error();
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  return answer(import_pptx(*context.state, *root, path, folder_id), read_page_response_to_json);
}

}  // namespace

void register_pptx_commands(CommandTable& table) { table.add_sync("import_pptx", import_pptx_command); }

}  // namespace velmor
