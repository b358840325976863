/*
 * Builds the answer that lists a vault's pages: summaries parsed from the page files, arranged by
 * the order file, with the generation passed through. list_pages runs the order's normalization
 * beside the file scan, joins both in arrange_listed_pages, and leaves the result to one of two
 * renderers, direct text or a JSON tree. The order must be taken from its future before the pages
 * are arranged, because it decides both place and folder.
 */
#include "order/listing.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <unordered_map>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "order/order_normalize.h"
#include "vault/json_dir_scan.h"
#include "vault/vault_paths.h"

namespace velmor {

// With root [a, b], folder f holding [c, a] and summaries for a, c and d, the result is a, then c
// in f, then d. The id b has no summary and is passed over; the second mention of a finds nothing,
// since take erased it.
std::vector<PageSummary> arrange_listed_pages(const PageOrder& order, SummariesById summaries) {
  std::vector<PageSummary> pages;
  pages.reserve(summaries.size());
  auto take = [&](const std::string& id, const std::optional<std::string>& folder_id) {
    auto it = summaries.find(id);
    if (it == summaries.end()) return;
    // The order overrules the folder stored in the page file; pages the order doesn't mention keep
    // their own.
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
  std::sort(rest.begin(), rest.end(), [](const PageSummary& a, const PageSummary& b) {
    // The id settles equal creation times, so the outcome doesn't hang on the map's iteration
    // order.
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.id < b.id;
  });
  for (PageSummary& summary : rest) pages.push_back(std::move(summary));
  return pages;
}

Result<ListPagesResponse> list_pages(const fs::path& root, std::uint64_t generation) {
  ListPagesResponse response;
  response.generation = generation;
  // The order file is read and checked against the directory beside the scan of the pages;
  // it is taken before the first file's result, so its log lines still come first.
  auto normalize_order = [&root] {
    return shallow_normalize_page_order_in_memory(root, "[page-order] list_pages in-memory normalize:");
  };
  std::future<PageOrder> order_beside;
  try {
    order_beside = std::async(std::launch::async, normalize_order);
  } catch (const std::system_error&) {
    response.order = normalize_order();  // no thread to spare: in turn
  }
  // After the fallback the future holds no state and get() would be undefined; the order is
  // already in place.
  bool order_taken = !order_beside.valid();
  auto take_order = [&] {
    if (order_taken) return;
    order_taken = true;
    response.order = order_beside.get();
  };

  SummariesById by_id;
  struct Parsed {
    std::optional<PageSummary> summary;
    std::string error;
  };
  // The first callback parses and carries a failure as text; the second does the logging and fills
  // by_id, which has no lock and relies on being called one at a time.
  Status scanned = scan_json_files_parallel<Parsed>(
      pages_dir(root), kPageDirTexts, JsonDirNames::id_files,
      [](const fs::path&, std::string_view, JsonBytes bytes) {
        Parsed parsed;
        try {
          parsed.summary = read_page_summary(bytes);
        } catch (const JsonReadError& e) {
          parsed.error = e.what();
        }
        return parsed;
      },
      [&](const fs::path& path, std::string_view file_id, Parsed& parsed) -> Status {
        take_order();
        if (!parsed.summary) {
          log_invalid_json_skip("page", path, parsed.error);
          return ok_status();
        }
        // The file's name, not the id stored inside, names the page.
        std::string id(file_id);
        parsed.summary->id = id;
        by_id.insert_or_assign(std::move(id), std::move(*parsed.summary));
        return ok_status();
      });
  // With no file delivered the callback never ran, so the order is still waiting here.
  take_order();
  if (!scanned) return std::move(scanned).error();

  response.pages = arrange_listed_pages(response.order, std::move(by_id));
  return response;
}

std::string list_pages_response_text(const ListPagesResponse& response) {
  // Member by member as list_pages_response_to_json lays the answer out.
  JsonWriter w(false);
  w.begin_object();
  w.key("pages");
  w.begin_array();
  for (const PageSummary& summary : response.pages) {
    w.begin_object();
    w.key("id");
    w.string(summary.id);
    w.key("title");
    w.string(summary.title);
    w.key("folderId");
    // A page outside any folder gets an explicit null, not a missing key.
    if (summary.folder_id) w.string(*summary.folder_id);
    else w.null();
    w.key("createdAt");
    w.string(summary.created_at);
    w.key("updatedAt");
    w.string(summary.updated_at);
    w.end_object();
  }
  w.end_array();
  w.key("generation");
  w.unsigned_integer(response.generation);
  w.key("order");
  w.begin_object();
  auto id_list = [&](const std::vector<std::string>& ids) {
    w.begin_array();
    for (const std::string& id : ids) w.string(id);
    w.end_array();
  };
  w.key("root");
  id_list(response.order.root);
  w.key("folders");
  w.begin_object();
  for (const auto& [folder, ids] : response.order.folders) {
    w.key(folder);
    id_list(ids);
  }
  w.end_object();
  w.end_object();
  w.end_object();
  return w.take();
}

// A field added here, or in the summary and order helpers, must also be written in
// list_pages_response_text.
OrderedJson list_pages_response_to_json(const ListPagesResponse& response) {
  OrderedJson pages = OrderedJson::array();
  for (const PageSummary& summary : response.pages) pages.push_back(page_summary_to_json(summary));
  return OrderedJson{{"pages", std::move(pages)}, {"generation", response.generation}, {"order", page_order_to_json(response.order)}};
}

}  // namespace velmor
