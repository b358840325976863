#include "json/utf8.h"

#include <cstdint>
#include <simdjson.h>

namespace velmor {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is not valid.
std::size_t sequence_length(std::string_view s, std::size_t i, char32_t* code_point) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  unsigned char c = b[i];
  std::size_t len;
  unsigned lo = 0x80, hi = 0xBF;
  char32_t cp;
  if (c < 0x80) {
    *code_point = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no UTF-16 surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  for (std::size_t j = 1; j < len; ++j) {
    unsigned char cc = b[i + j];
    unsigned l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
    if (cc < l || cc > h) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  *code_point = cp;
  return len;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  // The library's vector check for anything longer than a word or two; the same rules (no
  // overlong forms, no surrogates, nothing past U+10FFFF).
  if (bytes.size() >= 32) return simdjson::validate_utf8(bytes.data(), bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over ASCII runs.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    std::size_t len = sequence_length(bytes, i, &cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

namespace {

// How many bytes at `i` form the longest start of a well-formed sequence (at least 1).
std::size_t maximal_subpart(std::string_view s, std::size_t i) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  unsigned char c = b[i];
  std::size_t len;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t j = 1;
  for (; j < len && i + j < s.size(); ++j) {
    unsigned char cc = b[i + j];
    unsigned l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
    if (cc < l || cc > h) break;
  }
  return j;
}

}  // namespace

std::string utf8_with_replacement(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    std::size_t len = static_cast<unsigned char>(bytes[i]) < 0x80 ? 1 : sequence_length(bytes, i, &cp);
    if (len != 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += maximal_subpart(bytes, i);
    }
  }
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  // Leading side.
  std::size_t start = 0;
  while (start < text.size()) {
    char32_t cp;
    std::size_t len = sequence_length(text, start, &cp);
    if (len == 0 || !is_white_space(cp)) break;
    start += len;
  }
  // Trailing side: walk forward and remember where the last non-space sequence ended.
  std::size_t end = start, i = start;
  while (i < text.size()) {
    char32_t cp;
    std::size_t len = sequence_length(text, i, &cp);
    if (len == 0) {
      // Invalid bytes are content, never space.
      ++i;
      end = i;
      continue;
    }
    i += len;
    if (!is_white_space(cp)) end = i;
  }
  return text.substr(start, end - start);
}

}  // namespace velmor
