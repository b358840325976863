#pragma once
// The page list in the user's display order: the in-memory normalised page order first, then
// the pages it does not name by creation time and id.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/json.h"
#include "order/page_order.h"
#include "shell/result.h"
#include "vault/page_summary.h"

namespace velmor {

namespace fs = std::filesystem;

struct ListPagesResponse {
  std::vector<PageSummary> pages;
  std::uint64_t generation = 0;
  PageOrder order;
};

using SummariesById = std::unordered_map<std::string, PageSummary>;

// The display order: the ids of `root` (listed at the top level), then of each folder list
// (listed in that folder), then the summaries no list names, by `createdAt` and id, with the
// folder of their files. Each summary is taken once; ids without a summary are passed over.
std::vector<PageSummary> arrange_listed_pages(const PageOrder& order, SummariesById summaries);

// Reads only "<id>.json" files, each summarised under its file-name id; files that do not read
// as a summary are logged and passed over. `generation` is handed back unchanged.
Result<ListPagesResponse> list_pages(const fs::path& root, std::uint64_t generation);

OrderedJson list_pages_response_to_json(const ListPagesResponse& response);
// The same answer written straight to its compact text, without the value tree.
std::string list_pages_response_text(const ListPagesResponse& response);

}  // namespace velmor
