#pragma once
// Moving pages and folders into the trash: the page or the folder's member pages are renamed
// into .app/trash (never over an existing trashed copy), the folder becomes a tombstone, and the
// ids move from the page order to the trash order.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "order/page_order.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// A page file of the pages directory and the id written inside it.
struct MemberPage {
  fs::path path;
  std::string id;
};

struct FolderMemberPages {
  std::vector<MemberPage> moves;      // no trashed copy yet
  std::vector<MemberPage> deletions;  // a trashed copy exists and wins
};

// The whole `trash_page` command: trash lock, vault root, then the work.
Status trash_page(AppState& state, std::string_view id);

// The body of `trash_folder`, run on the blocking pool with the root already read.
Status trash_folder(AppState& state, const fs::path& root, std::string_view folder_id);

// The active pages whose file names the folder, found by their `folderId`.
Result<FolderMemberPages> collect_folder_member_pages_for_trash(const fs::path& root, std::string_view folder_id);

// All moves or none: a failed move or deletion puts the pages already moved back. A member whose
// trashed copy appeared since the collection is handled as a deletion.
Status move_folder_member_pages_to_trash(const fs::path& root, const std::vector<MemberPage>& moves,
                                         const std::vector<MemberPage>& deletions,
                                         WriteNotices& notices, const fs::path& app_data_dir);

// Best effort; does nothing for an empty list.
void move_ids_active_to_trash_order_files(const fs::path& root, WriteNotices& notices,
                                          const IdList& ids, const std::optional<std::string>& folder_id,
                                          std::string_view prefix);

}  // namespace velmor
