#include "vault/page_match.h"

#include <functional>

#include "json/fast_page_reader.h"
#include "json/json_reader.h"
#include "vault/page_file.h"
#include "vault/readable_page_memo.h"
#include "vault/search_text.h"
#include "vault/streamed_count.h"
#include "vault/unicode_text.h"

namespace velmor {

namespace {

struct Counted {
  std::uint64_t count = 0;
  std::string snippet;
};

// The title's matches, and the snippet from the body when it has any, else from the title.
Counted count_in_place(const std::string& title, std::string_view needle, std::uint64_t body_count,
                       const std::function<std::string()>& body_snippet) {
  const std::string title_text = collapse_whitespace(title);
  const QueryMatches in_title = count_ascii_caseless(title_text, needle);
  Counted out{in_title.count + body_count, {}};
  if (out.count == 0) return out;
  out.snippet = body_count > 0 ? body_snippet()
                               : make_snippet_around(title_text, {*in_title.first, *in_title.first + needle.size()});
  return out;
}

// Lower-cased once, with the map back to the source that the snippet needs.
Counted count_lowered(const std::string& title, const std::string& body_text, std::string_view needle) {
  const std::string title_text = collapse_whitespace(title);
  const LowercaseMap title_lower(title_text);
  const LowercaseMap body_lower(body_text);
  const QueryMatches in_title = count_query_matches(title_lower.lowered(), needle);
  const QueryMatches in_body = count_query_matches(body_lower.lowered(), needle);
  Counted out{in_title.count + in_body.count, {}};
  if (out.count == 0) return out;
  out.snippet = in_body.count > 0 ? make_snippet_at(body_text, body_lower, *in_body.first, needle.size())
                                  : make_snippet_at(title_text, title_lower, *in_title.first, needle.size());
  return out;
}

PageMatch hit_of(FastPageFields page, Counted counted) {
  PageMatch out;
  if (counted.count == 0) return out;
  SearchPageResult& hit = out.hit.emplace();
  hit.id = std::move(page.id);
  hit.title = std::move(page.title);
  hit.folder_id = std::move(page.folder_id);
  hit.created_at = std::move(page.created_at);
  hit.updated_at = std::move(page.updated_at);
  hit.match_count = counted.count;
  hit.snippet = std::move(counted.snippet);
  return out;
}

// The same bytes were read before: their texts are taken where they lie, without a parse.
PageMatch match_at_layout(std::string_view bytes, const PageTextLayout& layout, std::string_view needle) {
  StreamedCaselessCount body(needle);
  for (const ByteRange& text : layout.texts) body.text(text.in(bytes));
  const std::string title(layout.title.in(bytes));
  Counted counted = count_in_place(title, needle, body.count(), [&] { return body.snippet(); });
  if (counted.count == 0) return {};
  return hit_of(page_fields_at(bytes, layout), std::move(counted));
}

}  // namespace

PageQuery::PageQuery(std::string lowered) : needle(std::move(lowered)), ascii(is_ascii_text(needle)), filter(needle) {}

PageMatch match_page_file(JsonBytes input, const PageQuery& query) {
  const std::string_view bytes = input.bytes;
  const std::string& needle = query.needle;
  // A file is still read in full when it cannot match, so that a damaged one is reported as
  // before; only its texts are not looked at.
  const RawTextMarks marks = scan_raw_text_marks(bytes);
  const bool may_match = query.filter.may_match(bytes, marks);
  // An ASCII query is matched in place where no text can lower-case to ASCII from outside it:
  // the positions found are the source's own.
  const bool in_place = query.ascii && !marks.may_lower_to_ascii();
  std::optional<PageBytesDigest> digest;
  if (may_match && in_place) {
    const PageBytesDigest seen = page_bytes_digest(bytes);
    const KnownPage known = known_page(seen);
    if (known.layout && known.layout->placed) return match_at_layout(bytes, *known.layout, needle);
    // The layout is kept from a page's second reading on: one search of a changed page pays
    // only the digest, and pages searched again pay for it once.
    StreamedCaselessCount body(needle);
    std::optional<PageTextLayout> layout;
    const bool keep = !known.layout && known.readable && known.layout_room;
    if (auto fast = keep ? fast_read_page_file(input, body, layout) : fast_read_page_file(input, body)) {
      if (keep) remember_page_layout(seen, layout ? std::move(*layout) : PageTextLayout{.placed = false});
      else if (!known.readable) remember_readable_page(seen);
      Counted counted = count_in_place(fast->title, needle, body.count(), [&] { return body.snippet(); });
      return hit_of(std::move(*fast), std::move(counted));
    }
  } else if (!may_match) {
    // Such a file only has to read; the same bytes read the same way every time.
    digest = page_bytes_digest(bytes);
    if (known_readable_page(*digest)) return {};
    if (fast_read_page_file(input)) {
      remember_readable_page(*digest);
      return {};
    }
  } else {
    std::string joined;
    if (auto fast = fast_read_page_file(input, &joined)) {
      Counted counted = count_lowered(fast->title, collapse_whitespace(joined), needle);
      return hit_of(std::move(*fast), std::move(counted));
    }
  }
  // The strict reader gives the verdict, and the message, on what the fast one hands over.
  PageFile strict;
  try {
    strict = read_page_file(bytes);
  } catch (const JsonReadError& e) {
    return {std::nullopt, e.what()};
  }
  if (!may_match) {
    remember_readable_page(*digest);
    return {};
  }
  const std::string body_text = page_body_text(strict.content);
  Counted counted;
  if (in_place) {
    const QueryMatches in_body = count_ascii_caseless(body_text, needle);
    counted = count_in_place(strict.title, needle, in_body.count, [&] {
      return make_snippet_around(body_text, {*in_body.first, *in_body.first + needle.size()});
    });
  } else {
    counted = count_lowered(strict.title, body_text, needle);
  }
  return hit_of(FastPageFields{std::move(strict.id), std::move(strict.title), std::move(strict.folder_id),
                               std::move(strict.created_at), std::move(strict.updated_at)},
                std::move(counted));
}

}  // namespace velmor
