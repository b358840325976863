#pragma once
// The start-up repair of pages and folders that exist both active and trashed (an interrupted
// trash, or a sync bringing back a file trashed elsewhere): the trashed copy wins. Then both
// order files are made to exist and agree with the directories.
#include <filesystem>

#include "order/order_normalize.h"
#include "shell/app_state.h"

namespace velmor {

namespace fs = std::filesystem;

// Never fails; every problem is one line on standard error. The bytes of each active page copy
// it removes are kept as a version of the page in `app_data_dir` first. Answers the ids of both
// directories as it listed them after its removals, for the upkeep's next steps.
SplitInventory reconcile_split_state_trash_best_effort(const fs::path& root, WriteNotices& notices,
                                                       const fs::path& app_data_dir);

}  // namespace velmor
