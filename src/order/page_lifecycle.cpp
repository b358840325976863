/*
 * Creates pages and deletes them for good, keeping the stored page order in step with the page
 * files. Both operations take a VaultWriteHold and work on the root it gives back, not on the path
 * passed in. The page file changes first and decides the result; the order file follows, and a
 * failed order write is dropped. Creation checks the place before anything else, so a refused
 * folder or an unreadable order file leaves no page behind.
 */
#include "order/page_lifecycle.h"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include "json/utf8.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/page_order.h"
#include "shell/file_system.h"
#include "shell/time_util.h"
#include "shell/vault_switch_gate.h"
#include "shell/write_notices.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/page_store.h"
#include "vault/page_titles.h"
#include "vault/vault_paths.h"

namespace velmor {

Json initial_page_document() {
  return Json{{"type", "doc"}, {"content", Json::array({Json{{"type", "title"}}, Json{{"type", "paragraph"}}})}};
}

Status check_new_page_place(const fs::path& root, const std::optional<std::string>& folder_id) {
  // Only the status counts here: a file that exists but does not read may be mid-sync, and
  // writing a fresh order over it would lose the user's order.
  if (read_page_order_from_disk(root).status == OrderParseStatus::Unparseable)
    return app_error("OrderUnavailable", kOrderUnavailableMessage);

  if (folder_id) {
    // Refused before a path is built from the text, and with an error of its own, apart from a
    // folder that does not exist.
    if (!is_accepted_uuid_text(*folder_id)) return app_error("InvalidId", "Invalid folder id");
    auto folder_file = folder_path(root, *folder_id);
    if (!folder_file) return std::move(folder_file).error();
    struct stat st;
    if (file_system().stat(*folder_file, st) != 0) return app_error("NotFound", "Folder not found");
  }
  return ok_status();
}

void put_new_page_first(AppState& state, const fs::path& root, std::string_view id,
                        const std::optional<std::string>& folder_id, std::string_view log_prefix) {
  // The page file is already on disk here, so the shallow rule may have appended the new id to the
  // top level before the insert runs.
  PageOrderRead order = shallow_normalize_stored_page_order_best_effort(root, state.write_notices, log_prefix);
  insert_page_id_into_order_front(order.order, id, folder_id);
  // The status comes from this fresh read, not from the earlier check, because the file can become
  // unreadable in between.
  if (order.status != OrderParseStatus::Unparseable) {
    // The page exists either way; a stale order is repaired by the next normalisation.
    (void)write_page_order_to_disk(root, order.order, state.write_notices);
  }
}

Result<ReadPageResponse> create_page(AppState& state, const fs::path& root_read, std::string_view title,
                                     const std::optional<std::string>& folder_id) {
  VaultWriteHold hold(state, root_read);
  const fs::path& root = hold.root();
  const std::string created_at = now_rfc3339();
  if (Status place = check_new_page_place(root, folder_id); !place) return std::move(place).error();

  PageFile page;
  page.schema_version = 1;
  page.id = new_uuid_v4();
  // Trimming only decides whether the title is blank. " Plan " keeps its spaces, while "   " takes
  // the next free untitled name.
  if (!trim_unicode_whitespace(title).empty()) {
    page.title = std::string(title);
  } else {
    auto titles = titles_in_folder(root, folder_id);
    if (!titles) return std::move(titles).error();
    page.title = next_available_untitled(*titles, 0);
  }
  page.folder_id = folder_id;
  page.created_at = created_at;
  page.updated_at = created_at;  // replaced by the write
  page.content = initial_page_document();

  auto written = write_page_to_disk(state, root, page, std::nullopt);
  if (!written) return std::move(written).error();

  put_new_page_first(state, root, page.id, folder_id, "[page-order] create_page shallow normalize:");
  return ReadPageResponse{std::move(page), std::move(written->etag)};
}

Status delete_page(AppState& state, const fs::path& root_read, std::string_view id) {
  VaultWriteHold hold(state, root_read);
  const fs::path& root = hold.root();
  auto path = page_path(root, id);
  if (!path) return std::move(path).error();

  // Announced before the file is touched, so the removal is at no moment visible without its
  // notice.
  announce_write(state.write_notices, *path, std::chrono::steady_clock::now());
  if (int err = file_system().remove_file(*path)) {
    withdraw_write(state.write_notices, *path);
    if (err == ENOENT) return app_error("NotFound", "Note not found");
    return io_error("Failed to delete page", errno_code(err));
  }

  PageOrderRead order =
      shallow_normalize_stored_page_order_best_effort(root, state.write_notices, "[page-order] delete_page shallow normalize:");
  // The shallow rule keeps folder lists as stored, so an id in one outlives its page file and has
  // to be taken out here. The file is written again only if the removal reports a change.
  if (remove_page_from_order(order.order, id) && order.status != OrderParseStatus::Unparseable)
    (void)write_page_order_to_disk(root, order.order, state.write_notices);
  return ok_status();
}

}  // namespace velmor
