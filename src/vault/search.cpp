#include "vault/search.h"

#include <algorithm>

#include "json/json_reader.h"
#include "json/utf8.h"
#include "vault/json_dir_scan.h"
#include "vault/page_file.h"
#include "vault/page_summary.h"
#include "vault/search_text.h"
#include "vault/unicode_text.h"
#include "vault/vault_paths.h"

namespace velmor {

Result<std::vector<SearchPageResult>> search_pages(const fs::path& root, std::string_view query) {
  const std::string needle = unicode_lowercase(trim_unicode_whitespace(query));
  std::vector<SearchPageResult> results;
  if (needle.empty()) return results;

  Status scanned = scan_json_files(
      pages_dir(root), kPageDirTexts, JsonDirNames::any_json,
      [&](const fs::path& path, std::string_view, const std::string& bytes) -> Status {
        PageFile page;
        try {
          page = read_page_file(bytes);
        } catch (const JsonReadError& e) {
          log_invalid_json_skip("page", path, e.what());
          return ok_status();
        }
        const std::string title_text = collapse_whitespace(page.title);
        const std::string body_text = page_body_text(page.content);
        // Lower-cased once, with the map back to the source that the snippet needs.
        const LowercaseMap title_lower(title_text);
        const LowercaseMap body_lower(body_text);
        const QueryMatches in_title = count_query_matches(title_lower.lowered(), needle);
        const QueryMatches in_body = count_query_matches(body_lower.lowered(), needle);
        if (in_title.count + in_body.count == 0) return ok_status();
        SearchPageResult hit;
        hit.snippet = in_body.count > 0 ? make_snippet_at(body_text, body_lower, *in_body.first, needle.size())
                                        : make_snippet_at(title_text, title_lower, *in_title.first, needle.size());
        hit.id = std::move(page.id);
        hit.title = std::move(page.title);
        hit.folder_id = std::move(page.folder_id);
        hit.created_at = std::move(page.created_at);
        hit.updated_at = std::move(page.updated_at);
        hit.match_count = in_title.count + in_body.count;
        results.push_back(std::move(hit));
        return ok_status();
      });
  if (!scanned) return std::move(scanned).error();

  std::stable_sort(results.begin(), results.end(), [](const SearchPageResult& a, const SearchPageResult& b) {
    return a.updated_at > b.updated_at;
  });
  return results;
}

Json search_page_result_to_json(const SearchPageResult& r) {
  return Json{{"id", r.id},
              {"title", r.title},
              {"folderId", r.folder_id ? Json(*r.folder_id) : Json(nullptr)},
              {"createdAt", r.created_at},
              {"updatedAt", r.updated_at},
              {"matchCount", r.match_count},
              {"snippet", r.snippet}};
}

}  // namespace velmor
