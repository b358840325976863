#include "vault/unicode_text.h"

#include <algorithm>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velmor {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

bool is_unicode_white_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  // Whole words are appended at once; the loop itself only classifies characters.
  int32_t i = 0, word_start = -1;
  while (i < n) {
    const int32_t start = i;
    bool space;
    if (s[i] < 0x80) {
      space = s[i] == ' ' || (s[i] >= 0x09 && s[i] <= 0x0D);
      ++i;
    } else {
      UChar32 c;
      U8_NEXT(s, i, n, c);
      space = c >= 0 && is_unicode_white_space(static_cast<char32_t>(c));
    }
    if (!space) {
      if (word_start < 0) word_start = start;
    } else if (word_start >= 0) {
      if (!out.empty()) out.push_back(' ');
      out.append(text.data() + word_start, static_cast<std::size_t>(start - word_start));
      word_start = -1;
    }
  }
  if (word_start >= 0) {
    if (!out.empty()) out.push_back(' ');
    out.append(text.data() + word_start, static_cast<std::size_t>(n - word_start));
  }
  return out;
}

std::string unicode_lowercase(std::string_view text) {
  if (is_ascii(text)) return ascii_lowercase(text);
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                            nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

LowercaseMap::LowercaseMap(std::string_view source) {
  if (is_ascii(source)) {
    lowered_ = ascii_lowercase(source);
    return;
  }
  icu::StringByteSink<std::string> sink(&lowered_);
  icu::Edits edits;
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(source.data(), static_cast<int32_t>(source.size())), sink,
                            &edits, status);
  if (U_FAILURE(status)) {
    lowered_ = std::string(source);
    return;
  }
  // The fine iterator reports every changed character on its own, with the unchanged runs
  // between them, so each lowered byte can be traced to exactly one source character.
  icu::Edits::Iterator it = edits.getFineIterator();
  while (it.next(status)) {
    segments_.push_back({static_cast<std::size_t>(it.destinationIndex()), static_cast<std::size_t>(it.newLength()),
                         static_cast<std::size_t>(it.sourceIndex()), static_cast<std::size_t>(it.oldLength()),
                         static_cast<bool>(it.hasChange())});
  }
}

std::size_t LowercaseMap::source_start_of(std::size_t dest, bool want_end) const {
  // The last segment that starts at or before `dest` and is not empty in the lowered text.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), dest,
                             [](std::size_t d, const Segment& s) { return d < s.dest_start; });
  while (it != segments_.begin()) {
    --it;
    if (it->dest_len == 0) continue;  // a character that lower-cases to nothing
    if (!it->changed) return it->src_start + (dest - it->dest_start) + (want_end ? 1 : 0);
    return want_end ? it->src_start + it->src_len : it->src_start;
  }
  return want_end ? dest + 1 : dest;
}

ByteSpan LowercaseMap::source_span(std::size_t first, std::size_t last) const {
  if (segments_.empty()) return {first, last + 1};
  return {source_start_of(first, false), source_start_of(last, true)};
}

std::size_t next_char_boundary(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_continuation_byte(text[pos])) ++pos;
  return std::min(pos, text.size());
}

std::size_t previous_char_boundary(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  while (pos > 0 && pos < text.size() && is_continuation_byte(text[pos])) --pos;
  return pos;
}

}  // namespace velmor
