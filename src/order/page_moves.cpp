/*
 * Stores a page order given by the caller, and moves a page to another folder. A move checks the
 * destination, the order file and the etag, then replaces the page file with one that names the
 * new folder, and only then edits the order. The sequence matters because the deep rule takes each
 * page's folder from its own file. If the final order write fails, the caller gets the error
 * although the page file has already moved.
 */
#include "order/page_moves.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "order/file_ops.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "shell/file_system.h"
#include "shell/write_notices.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/page_file.h"
#include "order/page_lifecycle.h"
#include "vault/page_store.h"
#include "vault/vault_paths.h"

namespace velmor {

Status write_page_order(AppState& state, const fs::path& root, const PageOrder& given) {
  // This step cannot fail: when the pages cannot be listed, the order comes back as given and is
  // stored that way.
  PageOrder order = normalize_page_order_for_vault_best_effort(root, given, "[page-order] write_page_order normalize input:");
  return write_page_order_to_disk(root, order, state.write_notices);
}

Result<MovePageResponse> move_page_to_folder(AppState& state, const fs::path& root, std::string_view page_id,
                                             const std::optional<std::string>& destination_folder_id,
                                             std::uint64_t position, const std::optional<std::string>& expected_etag) {
  if (destination_folder_id) {
    auto folder_file = folder_path(root, *destination_folder_id);
    if (!folder_file) return std::move(folder_file).error();
    struct stat st;
    if (file_system().stat(*folder_file, st) != 0) return app_error("NotFound", "Destination folder not found");
  }
  // Checked before the page changes, because the read further down would give an empty order for
  // such a file and the user's positions would be lost on writing.
  if (read_page_order_from_disk(root).status == OrderParseStatus::Unparseable)
    return app_error("OrderUnavailable", kOrderUnavailableMessage);

  auto path = page_path(root, page_id);
  if (!path) return std::move(path).error();
  const fs::path dir = path->parent_path();

  std::string bytes;
  {
    // Held from the read to the rename, so no other holder of this lock can change the page
    // between the etag check and its replacement.
    std::lock_guard<std::mutex> page_writes(state.page_write_lock);
    auto stored = read_page_bytes(*path);
    if (!stored) return std::move(stored).error();
    std::string current = etag_for_bytes(*stored);
    // Without an expected etag the move goes ahead on whatever is stored.
    if (expected_etag && *expected_etag != current)
      return app_error("Conflict", "ETag mismatch", Json{{"currentEtag", current}});
    auto page = parse_page_file(*stored, "Parse page");
    if (!page) return std::move(page).error();
    page->folder_id = destination_folder_id;
    auto serialized = serialize_page_file(*page, "Serialize page");
    if (!serialized) return std::move(serialized).error();
    bytes = std::move(serialized).value();

    // Named after the command's own validated id: the id inside the file may come from a sync
    // and must not steer where the temporary file goes.
    const fs::path temp = dir / (std::string(page_id) + ".json.tmp-" + new_uuid_v4());
    if (Status written = write_temp_file(temp, bytes, kTempPageFileActions); !written)
      return std::move(written).error();
    // The rename is what changes the page's path, so the notice comes just before it; a failure
    // takes back both the notice and the temporary file.
    announce_write(state.write_notices, *path, std::chrono::steady_clock::now());
    if (int err = vault_file_ops().rename(temp, *path)) {
      withdraw_write(state.write_notices, *path);
      discard_temp_file(temp);
      return io_error("Rename page file", errno_code(err));
    }
  }
  sync_dir_best_effort(dir);
  std::string etag = etag_for_bytes(bytes);

  PageOrder order = shallow_normalize_stored_page_order_best_effort(
                        root, state.write_notices, "[page-order] move_page_to_folder shallow normalize existing order:")
                        .order;
  // Taken out first, so the position counts in the list without the page: moving A in [A, B, C] to
  // 2 leaves [B, C] and gives [B, C, A].
  remove_page_from_order(order, page_id);
  // Indexing the map creates an empty list for a folder that has none yet.
  IdList& list = destination_folder_id ? order.folders[*destination_folder_id] : order.root;
  // A position past the end means last: 10 in a list of 2 becomes 2. The comparison is made in 64
  // bits, before the value is narrowed.
  const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(position, list.size()));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::string(page_id));
  order = normalize_page_order_for_vault_best_effort(root, order, "[page-order] move_page_to_folder normalize result:");
  if (Status written = write_page_order_to_disk(root, order, state.write_notices); !written)
    return std::move(written).error();
  return MovePageResponse{std::move(etag), destination_folder_id};
}

OrderedJson move_page_response_to_json(const MovePageResponse& response) {
  return OrderedJson{{"etag", response.etag}, {"folderId", response.folder_id ? OrderedJson(*response.folder_id) : OrderedJson(nullptr)}};
}

}  // namespace velmor
