// The vault storage commands: pages and page versions.
#include "shell/command_table.h"
#include "vault/page_file.h"
#include "vault/page_store.h"
#include "vault/page_versions.h"
#include "vault/vault_paths.h"
#include "vault/version_restore.h"

namespace velmor {

namespace {

// The vault root is looked up on every call; when there is none, that lookup's error is the answer
// and the disk read is not tried.
Answer read_page_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  return answer(read_page_from_disk(*root, id), read_page_response_to_json);
}

Answer write_page_command(CommandContext& context, CommandArgs& args) {
  // The request is taken from the arguments before the root is looked up, so the arguments no
  // longer serve as its source afterwards.
  WritePageRequest request =
      args.take_record("req", [](Json&& value) { return write_page_request_from_json(std::move(value)); });
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  // The page is moved out of the request, so request.page must not be read after this call; the
  // expected etag is a separate member and is not affected by the move.
  return answer(write_page_to_disk(*context.state, *root, std::move(request.page), request.expected_etag),
                write_page_response_to_json);
}

// Versions are looked up under the app data directory, not the vault root, so this command has no
// root check.
Answer list_page_versions_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  return answer(list_page_versions_from_disk(context.state->app_data_dir, id),
                [](const std::vector<PageVersionSummary>& versions) {
                  // Starting from an explicit array makes a page without versions answer [] and
                  // not null; the summaries keep the order they were returned in.
                  OrderedJson out = OrderedJson::array();
                  for (const auto& v : versions) out.push_back(page_version_summary_to_json(v));
                  return out;
                });
}

Answer restore_page_version_command(CommandContext& context, CommandArgs& args) {
  std::string id = args.text("id");
  std::string version_id = args.text("versionId");
  std::optional<std::string> expected_etag = args.optional_text("expectedEtag");
  // Success is turned into JSON by the same function as for write_page, so a change to that shape
  // reaches both commands.
  return answer(restore_page_version(*context.state, id, version_id, expected_etag), write_page_response_to_json);
}

Answer snapshot_page_version_command(CommandContext& context, CommandArgs& args) {
  PageFile page = args.take_record("page", [](Json&& value) { return page_file_from_json(std::move(value)); });
  // Success has no value to report, so it is answered as JSON null.
  return answer(snapshot_page_version(*context.state, page), [](const Unit&) { return Json(nullptr); });
}

}  // namespace

void register_vault_commands(CommandTable& table) {
  // A page of any size is read, parsed and written on the pool, where a save also waits for a
  // sync switch's last copies; the main thread only hands the answer over.
  table.add_sync_on_pool("read_page", read_page_command);
  table.add_sync_on_pool("write_page", write_page_command);
  // The only one of the five not registered for the pool.
  table.add_sync("list_page_versions", list_page_versions_command);
  table.add_sync_on_pool("restore_page_version", restore_page_version_command);
  table.add_sync_on_pool("snapshot_page_version", snapshot_page_version_command);
}

}  // namespace velmor
