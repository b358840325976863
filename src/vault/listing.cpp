/*
 * Builds the answer to a page listing: each readable page file gives a summary, and the page order
 * decides where the summary stands and which folder it reports. The scan collects summaries in a
 * map keyed by file id, the arranging step empties that map into a list, and the last function
 * turns the response into JSON. One damaged file costs only its own entry, while a directory
 * failure costs the whole answer.
 */
#include "vault/listing.h"

#include <algorithm>
#include <unordered_map>

#include "json/json_reader.h"
#include "order/order_normalize.h"
#include "vault/json_dir_scan.h"
#include "vault/vault_paths.h"

namespace velmor {

std::vector<PageSummary> arrange_listed_pages(const PageOrder& order, SummariesById summaries) {
  std::vector<PageSummary> pages;
  pages.reserve(summaries.size());
  // Erasing a summary once placed makes the first mention win. With root [b, a], folder f [a, c]
  // and files a, b, c, d, the result is b, a without a folder, c in f, then d. An id without a
  // summary is passed over.
  auto take = [&](const std::string& id, const std::optional<std::string>& folder_id) {
    auto it = summaries.find(id);
    if (it == summaries.end()) return;
    it->second.folder_id = folder_id;
    pages.push_back(std::move(it->second));
    summaries.erase(it);
  };
  for (const std::string& id : order.root) take(id, std::nullopt);
  for (const auto& [folder_id, ids] : order.folders)
    for (const std::string& id : ids) take(id, folder_id);

  std::vector<PageSummary> rest;
  rest.reserve(summaries.size());
  for (auto& [id, summary] : summaries) rest.push_back(std::move(summary));
  // Pages the order doesn't mention keep the folder their summary came with. The id breaks ties,
  // so equal creation times still list the same way each time.
  std::sort(rest.begin(), rest.end(), [](const PageSummary& a, const PageSummary& b) {
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.id < b.id;
  });
  for (PageSummary& summary : rest) pages.push_back(std::move(summary));
  return pages;
}

Result<ListPagesResponse> list_pages(const fs::path& root, std::uint64_t generation) {
  ListPagesResponse response;
  response.generation = generation;
  response.order = shallow_normalize_page_order_in_memory(root, "[page-order] list_pages in-memory normalize:");

  SummariesById by_id;
  Status scanned = scan_json_files(pages_dir(root), kPageDirTexts, JsonDirNames::id_files,
                                   [&](const fs::path& path, std::string_view file_id, const std::string& bytes) -> Status {
                                     try {
                                       PageSummary summary = read_page_summary(bytes);
                                       // The file's name, not the id stored inside, names the page.
                                       std::string id(file_id);
                                       summary.id = id;
                                       by_id.insert_or_assign(std::move(id), std::move(summary));
                                     } catch (const JsonReadError& e) {
                                       // Logging and then answering ok keeps the scan going; a
                                       // failed status here would end it.
                                       log_invalid_json_skip("page", path, e.what());
                                     }
                                     return ok_status();
                                   });
  if (!scanned) return std::move(scanned).error();

  response.pages = arrange_listed_pages(response.order, std::move(by_id));
  return response;
}

Json list_pages_response_to_json(const ListPagesResponse& response) {
  Json pages = Json::array();
  for (const PageSummary& summary : response.pages) pages.push_back(page_summary_to_json(summary));
  return Json{{"pages", std::move(pages)}, {"generation", response.generation}, {"order", page_order_to_json(response.order)}};
}

}  // namespace velmor
