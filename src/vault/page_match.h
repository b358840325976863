#pragma once
// One page file's part in a search: whether it reads, and if it matches, its hit. A file whose
// bytes cannot match only has to read, and a file already known to read (`readable_page_memo`)
// is not checked again; a page read before keeps its text layout, so a frequent word that
// matches nearly every page finds the texts in the bytes without a parse.
#include <optional>
#include <string>
#include <string_view>

#include "json/json_bytes.h"
#include "vault/ascii_caseless.h"
#include "vault/search.h"

namespace velmor {

// A query as every page is matched against it.
struct PageQuery {
  explicit PageQuery(std::string lowered);
  std::string needle;  // trimmed and lower-cased, not empty
  bool ascii = false;
  RawQueryFilter filter;
};

struct PageMatch {
  std::optional<SearchPageResult> hit;
  std::string error;  // the strict reader's message for a file that is not a page file
};

PageMatch match_page_file(JsonBytes input, const PageQuery& query);

}  // namespace velmor
