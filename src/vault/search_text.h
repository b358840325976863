#pragma once
// The texts that search reads out of a page and the snippet shown around the first hit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

namespace velmor {

// Appends the `text` strings of a document value in document order, each separated from what
// the buffer already holds by one space.
void append_value_text(const Json& value, std::string& buffer);

// The text walk over a value, then collapse_whitespace.
std::string extract_value_text(const Json& value);

// The page's document text without its title node, collapsed; empty unless the document is a
// "doc" object with a content array.
std::string page_body_text(const Json& content);

struct QueryMatches {
  std::uint64_t count = 0;
  std::optional<std::size_t> first;  // byte position of the first match
};

// Non-overlapping exact byte matches of the needle; an empty needle or haystack counts none.
QueryMatches count_query_matches(std::string_view haystack, std::string_view needle);

class LowercaseMap;

// The text around the first match of an already lower-cased query in the lower-cased form of
// `source`, a collapsed text (words separated by single spaces): two words before to ten after,
// at most 12 bytes before and 120 bytes after the match, cut on character boundaries, with "…"
// where the source goes on. Empty when the source holds no match.
std::string make_snippet(std::string_view source, std::string_view lowered_query);
// The same when the source is already lower-cased and its first match found, at `first` in
// `lowered.lowered()`.
std::string make_snippet_at(std::string_view source, const LowercaseMap& lowered, std::size_t first,
                            std::size_t match_length);

struct ByteSpan;
// The same around the source bytes [match.start, match.end) of the first match.
std::string make_snippet_around(std::string_view source, ByteSpan match);
// A stretch of the source that holds at least this many bytes before the match (or all before
// it) and after it (or all after it), with the match's span within the stretch, gives the same
// snippet as the whole source.
inline constexpr std::size_t kSnippetWindowBefore = 16;
inline constexpr std::size_t kSnippetWindowAfter = 124;

}  // namespace velmor
