// The commands of page listing, hydration, search, page creation and deletion, and folders.
#include "order/listing.h"
#include "order/page_lifecycle.h"
#include "shell/command_table.h"
#include "shell/task_runtime.h"
#include "shell/vault_switch_gate.h"
#include "vault/folders.h"
#include "vault/hydration.h"
#include "vault/search.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

OrderedJson folder_list_to_json(const std::vector<FolderSummary>& folders) {
  OrderedJson out = OrderedJson::array();
  for (const FolderSummary& folder : folders) out.push_back(folder_summary_to_json(folder));
  return out;
}

Json null_json(const Unit&) { return Json(nullptr); }

// The work of a command whose root could not be had: its error, as the answer.
PoolWork answer_with(AppError error) {
  return [error = std::move(error)](const std::optional<fs::path>&) -> Answer { return error; };
}

// Listing and search read every page file, so they run on the blocking pool; the root and the
// generation are taken here, when the call's turn comes, as a call on the main thread would.
PoolWork list_pages_command(CommandContext& context, CommandArgs&) {
  auto root = get_vault_root(*context.state);
  if (!root) return answer_with(std::move(root).error());
  const std::uint64_t generation = context.state->vault_generation->load();
  return [root = std::move(*root), generation](const std::optional<fs::path>&) -> Answer {
    auto listed = list_pages(root, generation);
    if (!listed) return std::move(listed).error();
    return WrittenJson{list_pages_response_text(*listed)};
  };
}

Answer create_page_command(CommandContext& context, CommandArgs& args) {
  std::string title = args.text("title");
  std::optional<std::string> folder_id = args.optional_text("folderId");
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  return answer(create_page(*context.state, *root, title, folder_id), read_page_response_to_json);
}

Answer delete_page_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  return answer(delete_page(*context.state, *root, id), null_json);
}

PoolWork search_pages_command(CommandContext& context, CommandArgs& args) {
  std::string query = args.text("query");
  auto root = get_vault_root(*context.state);
  if (!root) return answer_with(std::move(root).error());
  return [root = std::move(*root), query = std::move(query)](const std::optional<fs::path>&) -> Answer {
    auto found = search_pages_text(root, query);
    if (!found) return std::move(found).error();
    // A hit per page can run to thousands of records: written straight to text. The writer
    // refuses what the value tree's writer would, with the same rejection.
    Answer answered;
    try {
      if (found->refusal) std::rethrow_exception(found->refusal);
      answered = WrittenJson{std::move(found->text)};
    } catch (const std::exception& e) {
      answered = PlainRejection{e.what()};
    }
    return answered;
  };
}

Answer hydrate_page_metadata_command(CommandContext& context, CommandArgs& args) {
  std::optional<std::vector<std::string>> page_ids = args.optional_text_list("pageIds");
  return answer(hydrate_page_metadata(context.app, *context.state, page_ids), null_json);
}

Answer list_folders_command(CommandContext& context, CommandArgs&) {
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  return answer(list_folder_summaries(folders_dir(*root)), folder_list_to_json);
}

Answer create_folder_command(CommandContext& context, CommandArgs& args) {
  std::string name = args.text("name");
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  // Folder files are vault writes too: not into the vault a sync switch is leaving.
  VaultWriteHold hold(*context.state, *root);
  return answer(create_folder(hold.root(), name, context.state->write_notices), folder_summary_to_json);
}

PoolWork rename_folder_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  std::string name = args.text("name");
  AppState* state = context.state;
  return [state, id = std::move(id), name = std::move(name)](const std::optional<fs::path>& root) -> Answer {
    VaultWriteHold hold(*state, *root);
    return answer(rename_folder(hold.root(), id, name, state->write_notices), folder_summary_to_json);
  };
}

}  // namespace

void register_listing_commands(CommandTable& table) {
  table.add_sync_off_main("list_pages", list_pages_command);
  // Page and folder writes wait for a sync switch's last copies: on the pool.
  table.add_sync_on_pool("create_page", create_page_command);
  table.add_sync_on_pool("delete_page", delete_page_command);
  table.add_sync_off_main("search_pages", search_pages_command);
  table.add_sync("hydrate_page_metadata", hydrate_page_metadata_command);
  table.add_sync("list_folders", list_folders_command);
  table.add_sync_on_pool("create_folder", create_folder_command);
  table.add_async("rename_folder", rename_folder_command);
}

}  // namespace velmor
