#include "vault/unicode_text.h"

#include <algorithm>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

std::size_t next_code_point(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && is_continuation_byte(text[pos])) ++pos;
  return pos;
}

bool is_unicode_space_at(std::string_view text, std::size_t pos);

}  // namespace

bool is_unicode_white_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

namespace {

bool is_unicode_space_at(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t b = s[pos];
  if (b < 0x80) return b == ' ' || (b >= 0x09 && b <= 0x0D);
  // Every non-ASCII white-space character starts with one of these bytes.
  if (b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) return false;
  auto i = static_cast<int32_t>(pos);
  UChar32 c;
  U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
  return c >= 0 && is_unicode_white_space(static_cast<char32_t>(c));
}

}  // namespace

namespace {

// A byte where a text stops being words joined by single spaces: an ASCII control character
// (white space or not), a lead byte of a non-ASCII space, or a space followed by another.
bool is_irregular_at(const uint8_t* s, std::size_t i, std::size_t n) {
  const uint8_t b = s[i];
  return b < 0x20 || b == 0xC2 || b == 0xE1 || b == 0xE2 || b == 0xE3 || (b == ' ' && i + 1 < n && s[i + 1] == ' ');
}

// The first irregular byte at or after `i`, or `n`.
std::size_t next_irregular(const uint8_t* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i control = _mm_set1_epi8(0x1F), space = _mm_set1_epi8(' '), c2 = _mm_set1_epi8(static_cast<char>(0xC2)),
                e1 = _mm_set1_epi8(static_cast<char>(0xE1)), e2 = _mm_set1_epi8(static_cast<char>(0xE2)),
                e3 = _mm_set1_epi8(static_cast<char>(0xE3));
  for (; i + 17 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, control), v);  // v < 0x20, unsigned
    const __m128i leads = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, c2), _mm_cmpeq_epi8(v, e1)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, e2), _mm_cmpeq_epi8(v, e3)));
    const __m128i doubled = _mm_and_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(next, space));
    if (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, leads), doubled))))
      return i + static_cast<std::size_t>(__builtin_ctz(bits));
  }
#endif
  while (i < n && !is_irregular_at(s, i, n)) ++i;
  return i;
}

}  // namespace

namespace {

// The length of the white-space character at `pos`, or 0.
std::size_t white_space_length_at(std::string_view text, std::size_t pos) {
  if (!is_unicode_space_at(text, pos)) return 0;
  return static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : next_code_point(text, pos) - pos;
}

}  // namespace

void for_each_word_run(std::string_view text, WordRunSink& sink) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t n = text.size();
  // Most text is already words joined by single spaces: such stretches are found sixteen bytes
  // at a time; only what breaks them is looked at one character at a time.
  std::size_t i = 0;
  while (i < n) {
    while (i < n) {
      const std::size_t space = white_space_length_at(text, i);
      if (space == 0) break;
      i += space;
    }
    if (i == n) break;
    const std::size_t start = i;  // not white space, so a run never starts or ends on a space
    std::size_t end = n;
    for (;;) {
      const std::size_t j = next_irregular(s, i, n);
      if (j == n) {
        end = s[n - 1] == ' ' ? n - 1 : n;
        i = n;
        break;
      }
      if (white_space_length_at(text, j) > 0) {
        end = s[j - 1] == ' ' ? j - 1 : j;
        i = j;
        break;
      }
      i = s[j] < 0x80 ? j + 1 : next_code_point(text, j);  // only looked irregular
    }
    sink.run(text.substr(start, end - start));
  }
}

std::string collapse_whitespace(std::string_view text) {
  struct Joined final : WordRunSink {
    std::string out;
    void run(std::string_view words) override {
      if (!out.empty()) out.push_back(' ');
      out.append(words);
    }
  } joined;
  joined.out.reserve(text.size());
  for_each_word_run(text, joined);
  return std::move(joined.out);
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
  // Word by word: the case-mapping context (a final sigma) never reaches across white space,
  // so only the words that are not ASCII need the full mapping, and the others are copied.
  lowered_.reserve(source.size() + source.size() / 8);
  auto add_unchanged = [&](std::size_t src, std::size_t len) {
    if (len == 0) return;
    const std::size_t dest = lowered_.size();
    if (!segments_.empty()) {
      Segment& last = segments_.back();
      if (!last.changed && last.dest_start + last.dest_len == dest && last.src_start + last.src_len == src) {
        last.dest_len += len;
        last.src_len += len;
        return;
      }
    }
    segments_.push_back({dest, len, src, len, false});
  };
  std::size_t pos = 0;
  while (pos < source.size()) {
    std::size_t end = pos;
    while (end < source.size() && !is_unicode_space_at(source, end)) ++end;  // a space never starts mid-character
    const std::string_view word = source.substr(pos, end - pos);
    if (is_ascii(word)) {
      add_unchanged(pos, word.size());
      for (char c : word) lowered_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    } else if (!lower_word(word, pos, lowered_, segments_)) {
      add_unchanged(pos, word.size());
      lowered_ += word;
    }
    // The white space itself, one character at a time (it never changes).
    std::size_t space_end = end;
    while (space_end < source.size() && is_unicode_space_at(source, space_end)) space_end = next_code_point(source, space_end);
    add_unchanged(end, space_end - end);
    lowered_.append(source.substr(end, space_end - end));
    pos = space_end;
  }
}

bool LowercaseMap::lower_word(std::string_view word, std::size_t src_base, std::string& out,
                              std::vector<Segment>& segments) {
  std::string lowered;
  icu::StringByteSink<std::string> sink(&lowered);
  icu::Edits edits;
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(word.data(), static_cast<int32_t>(word.size())), sink, &edits,
                            status);
  if (U_FAILURE(status)) return false;
  // The fine iterator reports every changed character on its own, with the unchanged runs
  // between them, so each lowered byte can be traced to exactly one source character.
  const std::size_t dest_base = out.size();
  icu::Edits::Iterator it = edits.getFineIterator();
  while (it.next(status)) {
    segments.push_back({dest_base + static_cast<std::size_t>(it.destinationIndex()), static_cast<std::size_t>(it.newLength()),
                        src_base + static_cast<std::size_t>(it.sourceIndex()), static_cast<std::size_t>(it.oldLength()),
                        static_cast<bool>(it.hasChange())});
  }
  out += lowered;
  return true;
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
