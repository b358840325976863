// The commands of the document formats: Markdown export and text import. None of them
// changes the vault.
#include "assets/asset_dirs.h"
#include "formats/export_guard.h"
#include "formats/markdown_export.h"
#include "formats/text_import.h"
#include "shell/command_table.h"
#include "shell/user_paths.h"

namespace velmor {

namespace {

// Only the asset copy reads from the vault, but every export answers the vault-root error
// first, so a workspace without a vault cannot export at all (the asynchronous frame reads the
// root before the pool work runs).
//
// Every export's arguments are read on the blocking pool as well as its work: a page's text can
// be tens of megabytes, and reading it must not hold the window.
PoolWork export_single_file_command(CommandContext& context, CommandArgs& args) {
  auto request = args.take_record("req", [](Json&& v) { return export_single_file_request_from_json(std::move(v)); });
  auto root = get_vault_root(*context.state);
  return [request = std::move(request), root = std::move(root), state = context.state,
          app = &context.app](const std::optional<fs::path>&) -> Answer {
    if (!root) return root.error();
    if (auto refused = check_export_file(*state, own_folders(*state, *app, *root), request); !refused)
      return std::move(refused).error();
    return answer(export_single_file(request));
  };
}

// The two bundle commands write or copy a file per page or image, each flushed to disk: on the
// blocking pool, so the window stays responsive while a large vault is exported.
PoolWork export_markdown_bundle_command(CommandContext& context, CommandArgs& args) {
  auto request = args.take_record("req", [](Json&& v) { return export_markdown_bundle_request_from_json(std::move(v)); });
  return [request = std::move(request), state = context.state, app = &context.app](const std::optional<fs::path>& root) -> Answer {
    if (auto refused = check_bundle_export(*state, own_folders(*state, *app, *root), request); !refused)
      return std::move(refused).error();
    return answer(export_markdown_bundle(request), export_bundle_result_to_json);
  };
}

PoolWork export_markdown_assets_command(CommandContext& context, CommandArgs& args) {
  auto request = args.record("req", export_markdown_assets_request_from_json);
  return [request = std::move(request), state = context.state, app = &context.app](const std::optional<fs::path>& root) -> Answer {
    if (auto refused = check_assets_export(*state, own_folders(*state, *app, *root), request); !refused)
      return std::move(refused).error();
    return answer(export_markdown_assets(assets_blobs_dir(*root), request), export_assets_result_to_json);
  };
}

PoolWork read_import_text_file_command(CommandContext& context, CommandArgs& args) {
  std::string path = args.text("path");
  auto chosen = require_chosen(context.state->chosen_paths, path, {PathChoice::OpenFile}, {"InvalidPath", "Import file"});
  if (!chosen) return [error = std::move(chosen).error()](const std::optional<fs::path>&) -> Answer { return error; };
  return [path = std::move(path), chosen = std::move(chosen).value(), state = context.state](const std::optional<fs::path>&) -> Answer {
    auto text = read_import_text_file(path);
    // The images a Markdown file names are looked for beside it.
    if (text) state->chosen_paths.remember(PathChoice::MarkdownFolder, chosen.parent_path().native());
    return answer(std::move(text), [](const std::string& text) { return Json(text); });
  };
}

}  // namespace

void register_formats_commands(CommandTable& table) {
  table.add_sync_off_main("export_single_file", export_single_file_command);
  table.read_args_on_pool("export_single_file");
  table.add_async("export_markdown_bundle", export_markdown_bundle_command, /*reads_vault_root=*/true,
                  "export_markdown_bundle task failed: ");
  table.read_args_on_pool("export_markdown_bundle");
  table.add_async("export_markdown_assets", export_markdown_assets_command, /*reads_vault_root=*/true,
                  "export_markdown_assets task failed: ");
  table.read_args_on_pool("export_markdown_assets");
  table.add_sync_off_main("read_import_text_file", read_import_text_file_command);
}

}  // namespace velmor
