// The PowerPoint import command.
#include "formats/pptx_import.h"
#include "shell/command_table.h"
#include "shell/user_paths.h"

namespace velmor {

namespace {

// The package is read and converted on the blocking pool: a small file within every bound can
// still take seconds to read.
PoolWork import_pptx_command(CommandContext& context, CommandArgs& args) {
  std::string path = args.text("path");
  std::optional<std::string> folder_id = args.optional_text("folderId");
  auto chosen = require_chosen(context.state->chosen_paths, path, {PathChoice::OpenFile}, {"ImportError", "PPTX file"});
  if (!chosen) return [error = std::move(chosen).error()](const std::optional<fs::path>&) -> Answer { return error; };
  auto root = get_vault_root(*context.state);
  return [state = context.state, root = std::move(root), path = std::move(path),
          folder_id = std::move(folder_id)](const std::optional<fs::path>&) -> Answer {
    if (!root) return root.error();
    return answer(import_pptx(*state, *root, path, folder_id), read_page_response_to_json);
  };
}

}  // namespace

void register_pptx_commands(CommandTable& table) { table.add_sync_off_main("import_pptx", import_pptx_command); }

}  // namespace velmor
