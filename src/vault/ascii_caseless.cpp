#include "vault/ascii_caseless.h"

#include <algorithm>
#include <cstring>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define VELMOR_AVX2_SCANS 1
#endif

namespace velmor {

namespace {

constexpr std::string_view kDottedCapitalI = "\xC4\xB0";
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c; }

bool contains(std::string_view haystack, std::string_view needle) {
  return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

bool equal_at(const unsigned char* at, std::string_view needle) {
  for (std::size_t i = 0; i < needle.size(); ++i)
    if (fold(at[i]) != static_cast<unsigned char>(needle[i])) return false;
  return true;
}

bool is_ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

}  // namespace

bool is_ascii_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool has_char_lowering_to_ascii(std::string_view text) {
  return contains(text, kDottedCapitalI) || contains(text, kKelvinSign);
}

namespace {

#if VELMOR_AVX2_SCANS
const bool kHasAvx2 = __builtin_cpu_supports("avx2");

// Thirty-two candidate starts at a time from `i` while a whole block of them fits (see the
// sixteen-at-a-time loop below); each block's candidates go to `look_at(block_start, bits)`,
// which answers whether to go on. Answers where it stopped, and whether it was told to.
template <class LookAt>
__attribute__((target("avx2"))) std::size_t find_candidates_avx2(const unsigned char* s, std::size_t i,
                                                                 std::size_t last_start, std::string_view needle,
                                                                 LookAt& look_at, bool& stopped) {
  const std::size_t n = needle.size();
  const auto first = static_cast<unsigned char>(needle.front());
  const auto final = static_cast<unsigned char>(needle.back());
  const __m256i first_mask = _mm256_set1_epi8(is_ascii_letter(first) ? 0x20 : 0);
  const __m256i final_mask = _mm256_set1_epi8(is_ascii_letter(final) ? 0x20 : 0);
  const __m256i first_v = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i final_v = _mm256_set1_epi8(static_cast<char>(final));
  for (; i + 32 <= last_start + 1; i += 32) {
    const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), first_mask);
    const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + n - 1)), final_mask);
    auto bits = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first_v), _mm256_cmpeq_epi8(b, final_v))));
    if (bits && !look_at(i, bits)) {
      stopped = true;
      return i;
    }
  }
  return i;
}

// The sixteen-at-a-time loop of scan_raw_text_marks, thirty-two at a time; answers where the
// slower loops go on.
template <class LookAt>
__attribute__((target("avx2"))) std::size_t scan_marks_avx2(const unsigned char* s, std::size_t n, LookAt& look_at) {
  const __m256i backslash = _mm256_set1_epi8('\\'), c4 = _mm256_set1_epi8(static_cast<char>(0xC4)),
                b0 = _mm256_set1_epi8(static_cast<char>(0xB0)), e2 = _mm256_set1_epi8(static_cast<char>(0xE2)),
                x84 = _mm256_set1_epi8(static_cast<char>(0x84)), aa = _mm256_set1_epi8(static_cast<char>(0xAA));
  std::size_t i = 0;
  while (i + 34 <= n) {
    if (i + 64 <= n) {
      // Every mark starts with one of three bytes, which most stretches of a page lack: those
      // are passed over 64 bytes at a time before the exact test.
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
      const __m256i leads = _mm256_or_si256(
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, backslash), _mm256_cmpeq_epi8(a, c4)),
                          _mm256_or_si256(_mm256_cmpeq_epi8(a, e2), _mm256_cmpeq_epi8(b, backslash))),
          _mm256_or_si256(_mm256_cmpeq_epi8(b, c4), _mm256_cmpeq_epi8(b, e2)));
      if (_mm256_testz_si256(leads, leads)) {
        i += 64;
        continue;
      }
    }
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 2));
    const __m256i dotted = _mm256_and_si256(_mm256_cmpeq_epi8(v0, c4), _mm256_cmpeq_epi8(v1, b0));
    const __m256i kelvin = _mm256_and_si256(_mm256_cmpeq_epi8(v0, e2),
                                            _mm256_and_si256(_mm256_cmpeq_epi8(v1, x84), _mm256_cmpeq_epi8(v2, aa)));
    auto bits = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v0, backslash), _mm256_or_si256(dotted, kelvin))));
    if (!bits) {
      i += 32;
      continue;
    }
    i = look_at(i + static_cast<std::size_t>(__builtin_ctz(bits)));
  }
  return i;
}
#endif

}  // namespace

namespace {

// Shorter needles have their last candidate starts copied out and looked at as one more block.
constexpr std::size_t kTailBlock = 32;
constexpr std::size_t kMaxTailNeedle = 33;

// Calls `visit(at)` for each match at or after `from`, in order, each starting at or after the
// end of the one before, while it answers true.
template <class Visit>
void visit_ascii_caseless(std::string_view haystack, std::size_t from, std::string_view needle, Visit&& visit) {
  const std::size_t n = needle.size();
  if (n == 0 || from > haystack.size() || haystack.size() - from < n) return;
  const auto* s = reinterpret_cast<const unsigned char*>(haystack.data());
  const std::size_t last_start = haystack.size() - n;
  const auto first = static_cast<unsigned char>(needle.front());
  std::size_t next = from;  // where the next match may start
  // The candidates of a block whose start `block` (a position in the haystack) lies at `bytes`.
  auto look_at_from = [&](std::size_t block, unsigned bits, const unsigned char* bytes) {
    while (bits) {
      const auto k = static_cast<std::size_t>(__builtin_ctz(bits));
      bits &= bits - 1;
      if (block + k < next || !equal_at(bytes + k, needle)) continue;
      if (!visit(block + k)) return false;
      next = block + k + n;
    }
    return true;
  };
  std::size_t i = from;
#if VELMOR_AVX2_SCANS
  if (kHasAvx2) {
    auto look_at = [&](std::size_t block, unsigned bits) { return look_at_from(block, bits, s + block); };
    bool stopped = false;
    i = find_candidates_avx2(s, i, last_start, needle, look_at, stopped);
    if (stopped) return;
    if (i <= last_start && n <= kMaxTailNeedle) {
      // The few starts left, from a copy with room for a whole block: the bytes past the text's
      // end are zero, and the starts past the last are masked off.
      unsigned char tail[kTailBlock + kMaxTailNeedle] = {};
      std::memcpy(tail, s + i, haystack.size() - i);
      const std::size_t starts = last_start + 1 - i;
      bool tail_stopped = false;
      unsigned bits = 0;
      auto collect = [&](std::size_t, unsigned block_bits) {
        bits = block_bits;
        return true;
      };
      (void)find_candidates_avx2(tail, 0, kTailBlock - 1, needle, collect, tail_stopped);
      bits &= (1u << starts) - 1;  // fewer than 32 are left
      look_at_from(i, bits, tail);
      return;
    }
  }
#endif
#if defined(__SSE2__)
  // Sixteen candidate starts at a time: a start must hold the needle's first byte and, n - 1
  // bytes on, its last one. Letters are compared with the case bit set on both sides, which lets
  // a few non-letters through; the exact test weeds them out.
  const auto final = static_cast<unsigned char>(needle.back());
  const __m128i first_mask = _mm_set1_epi8(is_ascii_letter(first) ? 0x20 : 0);
  const __m128i final_mask = _mm_set1_epi8(is_ascii_letter(final) ? 0x20 : 0);
  const __m128i first_v = _mm_set1_epi8(static_cast<char>(first));
  const __m128i final_v = _mm_set1_epi8(static_cast<char>(final));
  for (; i + 16 <= last_start + 1; i += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), first_mask);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + n - 1)), final_mask);
    auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first_v), _mm_cmpeq_epi8(b, final_v))));
    if (bits && !look_at_from(i, bits, s + i)) return;
  }
#endif
  for (; i <= last_start; ++i) {
    if (i < next || fold(s[i]) != first || !equal_at(s + i, needle)) continue;
    if (!visit(i)) return;
    next = i + n;
  }
}

}  // namespace

std::size_t find_ascii_caseless(std::string_view haystack, std::size_t from, std::string_view needle) {
  std::size_t found = std::string_view::npos;
  visit_ascii_caseless(haystack, from, needle, [&](std::size_t at) {
    found = at;
    return false;
  });
  return found;
}

QueryMatches count_ascii_caseless(std::string_view haystack, std::string_view needle) {
  // One pass over the candidates, where a search after each match would set up its scan again.
  QueryMatches out;
  visit_ascii_caseless(haystack, 0, needle, [&](std::size_t at) {
    if (out.count == 0) out.first = at;
    ++out.count;
    return true;
  });
  return out;
}

RawQueryFilter::RawQueryFilter(std::string_view lowered_query) {
  // A stretch breaks at white space (the searched texts join words and text nodes with single
  // spaces), at bytes outside ASCII, and at what a JSON writer may escape.
  auto breaks = [](unsigned char c) {
    return c >= 0x80 || c <= 0x20 || c == '"' || c == '\\' || c == '/' || c == 0x7F;
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i <= lowered_query.size(); ++i) {
    if (i < lowered_query.size() && !breaks(static_cast<unsigned char>(lowered_query[i]))) continue;
    if (i - start > piece_.size()) piece_.assign(lowered_query.substr(start, i - start));
    start = i + 1;
  }
  needs_i_check_ = piece_.find('i') != std::string::npos;
  needs_k_check_ = piece_.find('k') != std::string::npos;
}

bool RawQueryFilter::may_match(std::string_view bytes, const RawTextMarks& marks) const {
  if (piece_.empty() || marks.unicode_escape) return true;
  if ((needs_i_check_ && marks.dotted_capital_i) || (needs_k_check_ && marks.kelvin_sign)) return true;
  return find_ascii_caseless(bytes, 0, piece_) != std::string_view::npos;
}

RawTextMarks scan_raw_text_marks(std::string_view bytes) {
  RawTextMarks marks;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  auto look_at = [&](std::size_t i) {
    const std::string_view rest = bytes.substr(i);
    if (s[i] == '\\') {
      // An escaped backslash is passed over whole, so that "\\u" is not taken for an escape.
      if (rest.size() > 1 && rest[1] == 'u') marks.unicode_escape = true;
      return i + 2;
    }
    if (rest.starts_with(kDottedCapitalI)) marks.dotted_capital_i = true;
    else if (rest.starts_with(kKelvinSign)) marks.kelvin_sign = true;
    return i + 1;
  };
  std::size_t i = 0;
#if VELMOR_AVX2_SCANS
  if (kHasAvx2) i = scan_marks_avx2(s, n, look_at);
#endif
#if defined(__SSE2__)
  // Typographic quotes and dashes share the Kelvin sign's lead byte, so its next two bytes are
  // compared here too; only backslashes and the characters themselves stop the scan.
  const __m128i backslash = _mm_set1_epi8('\\'), c4 = _mm_set1_epi8(static_cast<char>(0xC4)),
                b0 = _mm_set1_epi8(static_cast<char>(0xB0)), e2 = _mm_set1_epi8(static_cast<char>(0xE2)),
                x84 = _mm_set1_epi8(static_cast<char>(0x84)), aa = _mm_set1_epi8(static_cast<char>(0xAA));
  while (i + 18 <= n) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 2));
    const __m128i dotted = _mm_and_si128(_mm_cmpeq_epi8(v0, c4), _mm_cmpeq_epi8(v1, b0));
    const __m128i kelvin =
        _mm_and_si128(_mm_cmpeq_epi8(v0, e2), _mm_and_si128(_mm_cmpeq_epi8(v1, x84), _mm_cmpeq_epi8(v2, aa)));
    auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v0, backslash), _mm_or_si128(dotted, kelvin))));
    if (!bits) {
      i += 16;
      continue;
    }
    i = look_at(i + static_cast<std::size_t>(__builtin_ctz(bits)));
  }
#endif
  while (i < n) {
    if (s[i] == '\\' || s[i] == 0xC4 || s[i] == 0xE2) i = look_at(i);
    else ++i;
  }
  return marks;
}

}  // namespace velmor
