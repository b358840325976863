#pragma once
// Bringing trashed pages and folders back. A restore never overwrites: a page whose id is taken
// gets a fresh name-based id, a folder whose name is taken a numbered name, an untitled page a
// free "Untitled (n)" title, and a folder whose file still exists is refused.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "order/page_order.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// A restored page's final id and folder (none at the top level).
using RestoredPage = std::pair<std::string, std::optional<std::string>>;

// The n-th fresh id for a page id: the version-5 UUID (URL namespace) of
// "velmor:restore:<id>:<n>", lower-case hyphenated.
std::string restore_candidate_id(std::string_view page_id, std::uint32_t n);

// The bodies of `restore_page` and `restore_folder`, run on the blocking pool with the root
// already read. `restore_page` answers the id under which the page is active again.
Result<std::string> restore_page(AppState& state, const fs::path& root, std::string_view id);
Status restore_folder(AppState& state, const fs::path& root, std::string_view id);

// Best effort; does nothing when both lists are empty. The restored pages go to the front of
// their lists in the given order.
void move_ids_trash_to_active_order_files(const fs::path& root, WriteNotices& notices,
                                          const std::vector<RestoredPage>& restored, const IdList& dropped,
                                          std::string_view prefix);

}  // namespace velmor
