/*
 * Takes long string values out of JSON text in a single pass, leaving an empty literal where each
 * one stood and returning the decoded text with its position among the string values. This is a
 * scan for quotes, not a full parse: outside strings it looks only for the colon that marks a key.
 * The answer is all or nothing, so one long value that cannot be decoded, or the absence of long
 * values, gives no result.
 */
#include "shell/long_string_values.h"

#include "json/ascii.h"
#include "json/utf8.h"

namespace velmor {
namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::optional<unsigned> read_hex4(std::string_view raw, std::size_t at) {
  // Exactly four digits must be there; a literal that ends sooner is refused.
  if (at + 4 > raw.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const int digit = hex_digit(raw[k]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// Writes one to four bytes by size: U+20AC becomes E2 82 AC. Surrogates are not checked here, as
// the caller has already refused or combined them.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The literal's text between its quotes decoded by the reader's rules, or nothing where the
// reader would refuse it.
std::optional<std::string> decode_string_literal(std::string_view raw) {
  // Checking the whole literal once lets the runs between escapes be copied as they are.
  if (!is_valid_utf8(raw)) return std::nullopt;
  std::string out;
  out.reserve(raw.size());  // escapes only ever shorten
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t run = i;
    while (run < raw.size() && raw[run] != '\\') {
      // JSON allows control characters in a string only as escapes.
      if (static_cast<unsigned char>(raw[run]) < 0x20) return std::nullopt;
      ++run;
    }
    out.append(raw.substr(i, run - i));
    if (run == raw.size()) break;
    if (run + 1 >= raw.size()) return std::nullopt;
    i = run + 2;
    switch (raw[run + 1]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto unit = read_hex4(raw, i);
        if (!unit) return std::nullopt;
        i += 4;
        unsigned cp = *unit;
        // A low surrogate is valid only straight after a high one, and that case is consumed
        // below.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (i + 6 > raw.size() || raw[i] != '\\' || raw[i + 1] != 'u') return std::nullopt;
          auto low = read_hex4(raw, i + 2);
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
          i += 6;
          // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

// With a minimum of 4, {"a":"wxyz","b":"y"} yields the skeleton {"a":"","b":"y"} and the single
// value "wxyz" at place 0.
std::optional<LiftedStrings> lift_long_string_values(std::string_view text, std::size_t min_length) {
  LiftedStrings lifted;
  std::size_t copied_to = 0;  // the text before this is in the skeleton already
  std::size_t value_place = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      ++i;
      continue;
    }
    const std::size_t open = i;
    std::size_t close = open + 1;
    while (close < text.size() && text[close] != '"') close += text[close] == '\\' ? 2 : 1;
    // Also catches a backslash as the last character, whose step of two goes past the end.
    if (close >= text.size()) return std::nullopt;
    std::size_t after = close + 1;
    while (after < text.size() && is_json_space(text[after])) ++after;
    i = close + 1;
    if (after < text.size() && text[after] == ':') continue;  // a key
    // Short values use up a number too, so a place counts all string values in text order, not
    // just the lifted ones.
    const std::size_t place = value_place++;
    const std::string_view raw = text.substr(open + 1, close - open - 1);
    // The length is that of the raw text, escapes included, so the decoded value may be shorter
    // than the minimum.
    if (raw.size() < min_length) continue;
    auto decoded = decode_string_literal(raw);
    if (!decoded) return std::nullopt;
    lifted.skeleton.append(text.substr(copied_to, open + 1 - copied_to));
    // The copy above ends with the opening quote and the next one starts at the closing quote,
    // which leaves "" in the skeleton.
    copied_to = close;
    lifted.values.emplace_back(place, std::move(*decoded));
  }
  if (lifted.values.empty()) return std::nullopt;
  lifted.skeleton.append(text.substr(copied_to));
  return lifted;
}

}  // namespace velmor
