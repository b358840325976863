#pragma once
// What the trash view reads: the trashed pages in trash order, the tombstones, one trashed page.
// None of these takes the trash lock.
#include <filesystem>
#include <string_view>
#include <vector>

#include "order/page_order.h"
#include "shell/result.h"
#include "vault/folder_file.h"
#include "vault/page_file.h"
#include "vault/page_summary.h"

namespace velmor {

namespace fs = std::filesystem;

// The summaries the order names, in its order (one per id, the later summary of an id winning),
// then the rest by `updatedAt` descending and id ascending.
std::vector<PageSummary> order_page_summaries_by_id_order(const std::vector<PageSummary>& summaries, const IdList& order);

Result<std::vector<PageSummary>> list_trashed_pages(const fs::path& root);
Result<std::vector<FolderSummary>> list_trashed_folders(const fs::path& root);
Result<ReadPageResponse> read_trashed_page(const fs::path& root, std::string_view id);

}  // namespace velmor
