// The commands of page order, trash, restore, permanent deletion and vault upkeep.
#include "order/integrity_scan.h"
#include "order/local_data_reset.h"
#include "order/order_normalize.h"
#include "order/page_moves.h"
#include "order/restore.h"
#include "order/reveal_paths.h"
#include "order/trash_deletion.h"
#include "order/trash_listing.h"
#include "order/trash_moves.h"
#include "shell/command_table.h"
#include "shell/vault_switch_gate.h"

namespace velmor {

namespace {

// Moves, order writes and deletions are page writes: they wait while a sync switch makes its
// last copies and then act on the vault it moved to, never on the one it left. A command that
// reads the root itself reads it once it holds the gate.
template <class Act>
Answer as_page_write(AppState& state, const fs::path& root, Act act) {
  // The hold lives until the act has returned, so the whole write runs under it. The act must use
  // the root it is handed, since `root` was read before the wait and may name the vault that was
  // left.
  VaultWriteHold hold(state, root);
  return act(hold.root());
}

template <class Act>
Answer as_page_write(AppState& state, Act act) {
  // The empty path says that no root was read beforehand. The act gets none either, so it must
  // look the root up inside the call; one captured earlier could be the vault left during the
  // wait.
  VaultWriteHold hold(state, fs::path());
  return act();
}

template <class T, class ToJson>
OrderedJson list_to_json(const std::vector<T>& items, ToJson to_json) {
  // Starting from an array value makes an empty list come out as [] instead of null.
  OrderedJson out = OrderedJson::array();
  for (const T& item : items) out.push_back(to_json(item));
  return out;
}

// Normalises in memory only, so it takes no write hold. A pages directory that cannot be listed
// gives the stored order, which leaves a missing root as the one error returned here.
Answer read_page_order_command(CommandContext& context, CommandArgs&) {
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  return page_order_to_json(shallow_normalize_page_order_in_memory(*root, "[page-order] read_page_order in-memory normalize:"));
}

PoolWork write_page_order_command(CommandContext& context, CommandArgs& args) {
  // The arguments are read now, before the work runs. The work owns its copy of the order but
  // reaches the state through a pointer, so the state must outlive it. It dereferences `root`
  // unchecked and needs a caller that supplies one.
  PageOrder order = args.record("order", page_order_from_json);
  AppState* state = context.state;
  return [state, order = std::move(order)](const std::optional<fs::path>& root) -> Answer {
    return as_page_write(*state, *root, [&](const fs::path& at) { return answer(write_page_order(*state, at, order)); });
  };
}

PoolWork move_page_to_folder_command(CommandContext& context, CommandArgs& args) {
  std::string page_id = args.text("pageId");
  std::optional<std::string> destination = args.optional_text("destinationFolderId");
  std::uint64_t position = args.count("position");
  std::optional<std::string> expected_etag = args.optional_text("expectedEtag");
  AppState* state = context.state;
  // [=] copies the texts, the position and the state pointer into the work. The inner function may
  // capture by reference because as_page_write calls it before returning.
  return [=](const std::optional<fs::path>& root) -> Answer {
    return as_page_write(*state, *root, [&](const fs::path& at) {
      return answer(move_page_to_folder(*state, at, page_id, destination, position, expected_etag),
                    move_page_response_to_json);
    });
  };
}

Answer trash_page_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  // trash_page takes the state and no root, hence the form without one; trash_folder below is
  // handed the held root instead.
  return as_page_write(*context.state, [&] { return answer(trash_page(*context.state, id)); });
}

PoolWork trash_folder_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  AppState* state = context.state;
  return [state, id = std::move(id)](const std::optional<fs::path>& root) -> Answer {
    return as_page_write(*state, *root, [&](const fs::path& at) { return answer(trash_folder(*state, at, id)); });
  };
}

PoolWork restore_page_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  AppState* state = context.state;
  return [state, id = std::move(id)](const std::optional<fs::path>& root) -> Answer {
    return as_page_write(*state, *root, [&](const fs::path& at) {
      // The answer carries the id restore_page returns, not the one asked for, so a caller should
      // go by the answer.
      return answer(restore_page(*state, at, id), [](const std::string& final_id) { return OrderedJson{{"id", final_id}}; });
    });
  };
}

PoolWork restore_folder_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  AppState* state = context.state;
  return [state, id = std::move(id)](const std::optional<fs::path>& root) -> Answer {
    return as_page_write(*state, *root, [&](const fs::path& at) { return answer(restore_folder(*state, at, id)); });
  };
}

// A read takes no write hold; the root is fetched directly, and its error is returned before the
// trashed page is looked for.
Answer read_trashed_page_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  return answer(read_trashed_page(*root, id), read_page_response_to_json);
}

PoolWork list_trashed_pages_command(CommandContext&, CommandArgs&) {
  // Nothing is captured: the listing needs the root alone, and the work runs without a write hold.
  return [](const std::optional<fs::path>& root) -> Answer {
    return answer(list_trashed_pages(*root),
                  [](const std::vector<PageSummary>& pages) { return list_to_json(pages, page_summary_to_json); });
  };
}

PoolWork list_trashed_folders_command(CommandContext&, CommandArgs&) {
  return [](const std::optional<fs::path>& root) -> Answer {
    return answer(list_trashed_folders(*root),
                  [](const std::vector<FolderSummary>& folders) { return list_to_json(folders, folder_summary_to_json); });
  };
}

Answer delete_trashed_page_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  return as_page_write(*context.state, [&] { return answer(delete_trashed_page(*context.state, id)); });
}

Answer delete_trashed_folder_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  return as_page_write(*context.state, [&] { return answer(delete_trashed_folder(*context.state, id)); });
}

Answer empty_trash_command(CommandContext& context, CommandArgs&) {
  // One hold spans the emptying as a whole, rather than one for each trashed item.
  return as_page_write(*context.state, [&] { return answer(empty_trash(*context.state)); });
}

PoolWork scan_vault_integrity_command(CommandContext&, CommandArgs&) {
  return [](const std::optional<fs::path>& root) -> Answer {
    return answer(scan_vault_integrity(*root), [](const std::vector<VaultIntegrityIssue>& issues) {
      return list_to_json(issues, vault_integrity_issue_to_json);
    });
  };
}

Answer reset_local_data_command(CommandContext& context, CommandArgs&) {
  // Takes no vault root, since the reset finds its paths through the app handle. Deletions that
  // failed still come back in an ordinary answer, under failedPaths.
  return answer(reset_local_data(context.app), reset_local_data_response_to_json);
}

Answer reveal_vault_paths_command(CommandContext& context, CommandArgs& args) {
  std::vector<std::string> paths = args.text_list("paths");
  // The answer is the bare number reveal_vault_paths returns, not an object.
  return answer(reveal_vault_paths(context.app, *context.state, paths), [](std::uint32_t count) { return Json(count); });
}

}  // namespace

// The registering call follows the handler's return type: those returning PoolWork go to
// add_async, those returning an Answer to add_sync or add_sync_on_pool. The commands that use
// as_page_write are kept off plain add_sync, because taking the hold can wait for a sync switch.
void register_order_commands(CommandTable& table) {
  table.add_sync("read_page_order", read_page_order_command);
  table.add_async("write_page_order", write_page_order_command);
  table.add_async("move_page_to_folder", move_page_to_folder_command);
  // Trash moves and deletions wait for a sync switch's last copies, and a trashed page is read
  // whole: on the pool.
  table.add_sync_on_pool("trash_page", trash_page_command);
  table.add_async("trash_folder", trash_folder_command);
  table.add_async("restore_page", restore_page_command);
  table.add_async("restore_folder", restore_folder_command);
  table.add_sync_on_pool("read_trashed_page", read_trashed_page_command);
  table.add_async("list_trashed_pages", list_trashed_pages_command);
  table.add_async("list_trashed_folders", list_trashed_folders_command);
  table.add_sync_on_pool("delete_trashed_page", delete_trashed_page_command);
  table.add_sync_on_pool("delete_trashed_folder", delete_trashed_folder_command);
  table.add_sync_on_pool("empty_trash", empty_trash_command);
  table.add_async("scan_vault_integrity", scan_vault_integrity_command);
  table.add_sync("reset_local_data", reset_local_data_command);
  table.add_sync("reveal_vault_paths", reveal_vault_paths_command);
}

}  // namespace velmor
