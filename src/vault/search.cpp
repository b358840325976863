#include "vault/search.h"

#include <algorithm>

#include "json/fast_page_reader.h"
#include "json/json_reader.h"
#include "json/utf8.h"
#include "vault/ascii_caseless.h"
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

  // Each file is read and matched on the scan's threads; hits and logs are gathered in
  // directory order on the calling thread.
  struct Matched {
    std::optional<SearchPageResult> hit;
    std::string error;
  };
  const RawQueryFilter filter(needle);
  const bool ascii_needle = is_ascii_text(needle);
  Status scanned = scan_json_files_parallel<Matched>(
      pages_dir(root), kPageDirTexts, JsonDirNames::any_json,
      [&](const fs::path&, std::string_view, const std::string& bytes) {
        Matched matched;
        // A file is still read in full when it cannot match, so that a damaged one is reported
        // as before; only its texts are not built.
        const RawTextMarks marks = scan_raw_text_marks(bytes);
        const bool may_match = filter.may_match(bytes, marks);
        FastPageFields page;
        std::string body_text;
        if (auto fast = fast_read_page_file(bytes, may_match ? &body_text : nullptr)) {
          if (!may_match) return matched;
          page = std::move(*fast);
          body_text = collapse_whitespace(body_text);
        } else {
          try {
            PageFile strict = read_page_file(bytes);
            if (!may_match) return matched;
            body_text = page_body_text(strict.content);
            page = FastPageFields{std::move(strict.id), std::move(strict.title), std::move(strict.folder_id),
                                  std::move(strict.created_at), std::move(strict.updated_at)};
          } catch (const JsonReadError& e) {
            matched.error = e.what();
            return matched;
          }
        }
        const std::string title_text = collapse_whitespace(page.title);
        std::string snippet;
        std::uint64_t count = 0;
        if (ascii_needle && !marks.may_lower_to_ascii()) {
          // Matched in place: the positions found are the source's own.
          const QueryMatches in_title = count_ascii_caseless(title_text, needle);
          const QueryMatches in_body = count_ascii_caseless(body_text, needle);
          count = in_title.count + in_body.count;
          if (count == 0) return matched;
          snippet = in_body.count > 0 ? make_snippet_around(body_text, {*in_body.first, *in_body.first + needle.size()})
                                      : make_snippet_around(title_text, {*in_title.first, *in_title.first + needle.size()});
        } else {
          // Lower-cased once, with the map back to the source that the snippet needs.
          const LowercaseMap title_lower(title_text);
          const LowercaseMap body_lower(body_text);
          const QueryMatches in_title = count_query_matches(title_lower.lowered(), needle);
          const QueryMatches in_body = count_query_matches(body_lower.lowered(), needle);
          count = in_title.count + in_body.count;
          if (count == 0) return matched;
          snippet = in_body.count > 0 ? make_snippet_at(body_text, body_lower, *in_body.first, needle.size())
                                      : make_snippet_at(title_text, title_lower, *in_title.first, needle.size());
        }
        SearchPageResult hit;
        hit.snippet = std::move(snippet);
        hit.id = std::move(page.id);
        hit.title = std::move(page.title);
        hit.folder_id = std::move(page.folder_id);
        hit.created_at = std::move(page.created_at);
        hit.updated_at = std::move(page.updated_at);
        hit.match_count = count;
        matched.hit = std::move(hit);
        return matched;
      },
      [&](const fs::path& path, std::string_view, Matched& matched) -> Status {
        if (!matched.error.empty()) log_invalid_json_skip("page", path, matched.error);
        else if (matched.hit) results.push_back(std::move(*matched.hit));
        return ok_status();
      });
  if (!scanned) return std::move(scanned).error();

  std::stable_sort(results.begin(), results.end(), [](const SearchPageResult& a, const SearchPageResult& b) {
    return a.updated_at > b.updated_at;
  });
  return results;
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
