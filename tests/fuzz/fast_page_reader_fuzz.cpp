// The fast page reader against the strict one on random bytes: whenever the fast reader answers,
// the strict reader must accept the same bytes with the same values, and a page's search answer
// must be that of its texts built whole; a disagreement aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/fast_page_reader.h"
#include "json/json_reader.h"
#include "json/utf8.h"
#include "vault/page_file.h"
#include "vault/page_match.h"
#include "vault/page_store.h"
#include "vault/page_summary.h"
#include "vault/search_text.h"
#include "vault/unicode_text.h"

namespace {

// Names the broken agreement, so a finding in CI says which reading differed.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fast reader disagrees: %s\n", what);
  std::abort();
}

#define REQUIRE(condition) require((condition), #condition)

// A search of the page for `needle` (lower-cased) against the texts built whole: collapsed,
// lower-cased with the full mapping, counted and cut.
void require_search_as_built_whole(std::string_view bytes, const velmor::PageFile& page, const std::string& needle) {
  using namespace velmor;
  if (needle.empty()) return;
  const std::string title = collapse_whitespace(page.title), body = page_body_text(page.content);
  const LowercaseMap title_lower(title), body_lower(body);
  const QueryMatches in_title = count_query_matches(title_lower.lowered(), needle);
  const QueryMatches in_body = count_query_matches(body_lower.lowered(), needle);
  // Three times: the same bytes are read one way the first time, another the second, and from
  // then on where the second reading placed their texts.
  for (int reading = 0; reading < 3; ++reading) {
    const PageMatch got = match_page_file(bytes, PageQuery(needle));
    REQUIRE(got.error.empty());
    REQUIRE(got.hit.has_value() == (in_title.count + in_body.count > 0));
    if (!got.hit) return;
    REQUIRE(got.hit->match_count == in_title.count + in_body.count);
    REQUIRE(got.hit->id == page.id && got.hit->title == page.title && got.hit->folder_id == page.folder_id &&
            got.hit->created_at == page.created_at && got.hit->updated_at == page.updated_at);
    const std::string snippet = in_body.count ? make_snippet_at(body, body_lower, *in_body.first, needle.size())
                                              : make_snippet_at(title, title_lower, *in_title.first, needle.size());
    REQUIRE(got.hit->snippet == snippet);
  }
}

// Queries taken from the page's own texts (so that they match, often across texts and white
// space), and a few that stand in most texts.
void require_searches_as_built_whole(std::string_view bytes, const velmor::PageFile& page) {
  using namespace velmor;
  for (const char* fixed : {"e", "the", "a a", "i", "k"}) require_search_as_built_whole(bytes, page, fixed);
  const std::string body = page_body_text(page.content);
  const std::size_t at = next_char_boundary(body, bytes.size() % (body.size() + 1));
  for (std::size_t length : {1, 3, 8}) {
    const std::size_t end = next_char_boundary(body, std::min(body.size(), at + length));
    require_search_as_built_whole(bytes, page, unicode_lowercase(trim_unicode_whitespace(body.substr(at, end - at))));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmor;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::optional<PageFile> strict;
  try {
    strict = read_page_file(bytes);
  } catch (const JsonReadError&) {
  }
  std::string body;
  if (auto fast = fast_read_page_file(bytes, &body)) {
    REQUIRE(strict.has_value());
    REQUIRE(fast->id == strict->id && fast->title == strict->title && fast->folder_id == strict->folder_id &&
            fast->created_at == strict->created_at && fast->updated_at == strict->updated_at);
    REQUIRE(collapse_whitespace(body) == page_body_text(strict->content));
  }
  if (strict) require_searches_as_built_whole(bytes, *strict);
  else REQUIRE(!match_page_file(bytes, PageQuery("e")).error.empty());
  if (strict) {
    if (auto same = fast_page_unchanged(bytes, strict->title, strict->content, effective_width(*strict), strict->folder_id))
      REQUIRE(same->unchanged && same->stored_updated_at == strict->updated_at);
  }

  std::optional<PageSummary> summary;
  try {
    summary = read_page_summary(bytes);  // itself tries the fast reader first
  } catch (const JsonReadError&) {
  }
  if (auto fast = fast_read_page_summary(bytes)) {
    REQUIRE(summary.has_value());
    REQUIRE(fast->title == summary->title && fast->folder_id == summary->folder_id &&
            fast->created_at == summary->created_at && fast->updated_at == summary->updated_at);
  }
  return 0;
}
