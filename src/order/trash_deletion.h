#pragma once
// Deleting trashed pages and folders for good. Nothing deleted here can be restored, with one
// exception: an active page that carries a deleted folder's id is kept as a version first.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "order/page_order.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// The whole commands: trash lock, vault root, then the work.
Status delete_trashed_page(AppState& state, std::string_view id);
Status delete_trashed_folder(AppState& state, std::string_view folder_id);
Status empty_trash(AppState& state);

// Takes the ids out of the stored trash order (best effort, no log on a failed write).
void remove_ids_from_trash_order_file(const fs::path& root, WriteNotices& notices, const IdList& ids,
                                      std::string_view prefix);

// The pages naming the folder, in the pages directory and in the trash; the number deleted.
Result<std::uint32_t> delete_pages_for_folder(const fs::path& root, std::string_view folder_id,
                                              WriteNotices& notices, const fs::path& app_data_dir);

// The page files of one directory whose `folderId` is the folder. With `keep_versions_in` each
// file's bytes are kept as a version of its page before it is removed.
Result<std::uint32_t> delete_pages_with_folder_id(const fs::path& dir, std::string_view folder_id,
                                                  WriteNotices& notices,
                                                  const std::optional<fs::path>& keep_versions_in);

}  // namespace velmor
