// The fast page reader against the strict one on random bytes: whenever the fast reader answers,
// the strict reader must accept the same bytes with the same values; a disagreement aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/fast_page_reader.h"
#include "json/json_reader.h"
#include "vault/page_file.h"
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
