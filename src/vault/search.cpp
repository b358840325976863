#include "vault/search.h"

#include <algorithm>
#include <numeric>

#include "json/json_writer.h"
#include "json/utf8.h"
#include "vault/json_dir_scan.h"
#include "vault/page_match.h"
#include "vault/page_summary.h"
#include "vault/unicode_text.h"
#include "vault/vault_paths.h"

namespace velmor {

Result<std::vector<SearchPageResult>> search_pages(const fs::path& root, std::string_view query) {
  const std::string needle = unicode_lowercase(trim_unicode_whitespace(query));
  std::vector<SearchPageResult> results;
  if (needle.empty()) return results;

  // Each file is read and matched on the scan's threads; hits and logs are gathered in
  // directory order on the calling thread.
  const PageQuery page_query(needle);
  Status scanned = scan_json_files_parallel<PageMatch>(
      pages_dir(root), kPageDirTexts, JsonDirNames::any_json,
      [&](const fs::path&, std::string_view, const std::string& bytes) { return match_page_file(bytes, page_query); },
      [&](const fs::path& path, std::string_view, PageMatch& matched) -> Status {
        if (!matched.error.empty()) log_invalid_json_skip("page", path, matched.error);
        else if (matched.hit) results.push_back(std::move(*matched.hit));
        return ok_status();
      });
  if (!scanned) return std::move(scanned).error();

  // Newest first, ties in directory order. The records are large and a frequent word gives one
  // for nearly every page, so their positions are sorted and each record is moved once.
  std::vector<std::size_t> order(results.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return results[a].updated_at > results[b].updated_at; });
  std::vector<SearchPageResult> sorted;
  sorted.reserve(results.size());
  for (std::size_t i : order) sorted.push_back(std::move(results[i]));
  return sorted;
}

std::string search_results_text(const std::vector<SearchPageResult>& results) {
  // Member by member as search_page_result_to_json lays a record out.
  JsonWriter w(false);
  w.begin_array();
  for (const SearchPageResult& r : results) {
    w.begin_object();
    w.key("id");
    w.string(r.id);
    w.key("title");
    w.string(r.title);
    w.key("folderId");
    if (r.folder_id) w.string(*r.folder_id);
    else w.null();
    w.key("createdAt");
    w.string(r.created_at);
    w.key("updatedAt");
    w.string(r.updated_at);
    w.key("matchCount");
    w.unsigned_integer(r.match_count);
    w.key("snippet");
    w.string(r.snippet);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

OrderedJson search_page_result_to_json(const SearchPageResult& r) {
  return OrderedJson{{"id", r.id},
              {"title", r.title},
              {"folderId", r.folder_id ? OrderedJson(*r.folder_id) : OrderedJson(nullptr)},
              {"createdAt", r.created_at},
              {"updatedAt", r.updated_at},
              {"matchCount", r.match_count},
              {"snippet", r.snippet}};
}

}  // namespace velmor
