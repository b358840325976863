#pragma once
// Storing the user's page order, and moving a page into another folder (or to the top level) at
// a chosen position. A page's folder lives in its own file, so a move rewrites the page file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "order/page_order.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct MovePageResponse {
  std::string etag;
  std::optional<std::string> folder_id;
};

// The given order after the deep rule, written whatever the stored file held.
Status write_page_order(AppState& state, const fs::path& root, const PageOrder& given);

// Every check that can fail on the caller's input comes before the first write. `updatedAt`
// stays as it was and no version is taken.
Result<MovePageResponse> move_page_to_folder(AppState& state, const fs::path& root, std::string_view page_id,
                                             const std::optional<std::string>& destination_folder_id,
                                             std::uint64_t position, const std::optional<std::string>& expected_etag);

OrderedJson move_page_response_to_json(const MovePageResponse& response);

}  // namespace velmor
