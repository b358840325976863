#pragma once
// Case-insensitive search for an ASCII query in UTF-8 text or raw page bytes, without building a
// lower-cased copy. Only two characters outside ASCII lower-case to ASCII (U+0130, capital I
// with a dot, to "i" and a combining dot; U+212A, the Kelvin sign, to "k"); every other
// character lower-cases to non-ASCII bytes, so in a text free of those two an ASCII query
// matches the lower-cased text exactly where it matches the text itself, ignoring ASCII case.
#include <cstddef>
#include <string>
#include <string_view>

#include "vault/search_text.h"

namespace velmor {

bool is_ascii_text(std::string_view text);

// Whether the text holds one of the two characters above.
bool has_char_lowering_to_ascii(std::string_view text);

// What a page file's raw bytes say of the texts decoded from them, found in one pass.
struct RawTextMarks {
  bool unicode_escape = false;  // a "\u" escape, which may spell any character
  bool dotted_capital_i = false;
  bool kelvin_sign = false;
  // Whether a decoded text may hold one of the two characters above.
  bool may_lower_to_ascii() const { return unicode_escape || dotted_capital_i || kelvin_sign; }
};
RawTextMarks scan_raw_text_marks(std::string_view bytes);

// The first position at or after `from` where `needle` (ASCII with no capital letters) stands,
// ignoring the case of ASCII letters in the haystack; npos when there is none.
std::size_t find_ascii_caseless(std::string_view haystack, std::size_t from, std::string_view needle);

// count_query_matches over the lower-cased haystack for an ASCII needle, when the haystack holds
// neither of the two characters above (the first position is then also the source's).
QueryMatches count_ascii_caseless(std::string_view haystack, std::string_view needle);

// A quick test on a page file's raw bytes: false only when no text of the file can hold the
// query in any case. It looks for the longest stretch of the query that a JSON string must
// hold as raw bytes (ASCII, no white space, nothing the writer may escape); a file with a
// "\u" escape, or one of the two characters above where they could form the stretch, always
// may hold the query.
class RawQueryFilter {
 public:
  explicit RawQueryFilter(std::string_view lowered_query);
  bool may_match(std::string_view bytes, const RawTextMarks& marks) const;

 private:
  std::string piece_;  // empty: every file may match
  bool needs_i_check_ = false;
  bool needs_k_check_ = false;
};

}  // namespace velmor
