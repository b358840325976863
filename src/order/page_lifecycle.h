#pragma once
// Creating a page (a fresh id, the initial document, a title, first place in its order list)
// and deleting one for good, past the trash.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/app_state.h"
#include "shell/result.h"
#include "vault/page_file.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::string_view kOrderUnavailableMessage =
    "Order file unavailable (iCloud sync in progress). Please try again in a moment.";

// The editor document of a new page: a title node, then an empty paragraph.
Json initial_page_document();

// A blank title (only white space) takes the folder's first free "Untitled" name; any other
// title is kept exactly as sent. Refuses with "OrderUnavailable" when the page order file
// exists but cannot be read.
// The checks before a new page is written, in their order: an order file that does not read
// ("OrderUnavailable"), then the folder's id and file.
Status check_new_page_place(const fs::path& root, const std::optional<std::string>& folder_id);
// Puts a new page first in its folder's order or the top level's, best effort.
void put_new_page_first(AppState& state, const fs::path& root, std::string_view id,
                        const std::optional<std::string>& folder_id, std::string_view log_prefix);

Result<ReadPageResponse> create_page(AppState& state, const fs::path& root, std::string_view title,
                                     const std::optional<std::string>& folder_id);

// Removes the page file and takes the id out of the page order. Keeps no version.
Status delete_page(AppState& state, const fs::path& root, std::string_view id);

}  // namespace velmor
