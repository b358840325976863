/*
 * Appends JSON text to one string as values arrive, with a stack that counts what has been written
 * in each open container. That count decides on commas and on whether a closing bracket gets its
 * own line. Inside an object the caller must give a key before each value, and each begin needs
 * its matching end; the writer does not check this order. Whole values go through the same calls
 * by recursion, and the text helpers wrap a writer for a single value.
 */
#include "json/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "json/utf8.h"

namespace velmor {

namespace {

// Whether any of the eight bytes needs an escape (a control character, '"' or '\\'): the
// exact word-at-a-time tests for "a byte below n" and "a zero byte".
bool needs_escape(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  // Masking with `~bytes` drops bytes of 0x80 and above, so non-ASCII text does not count as
  // needing an escape.
  const std::uint64_t below_space = (bytes - kOnes * 0x20) & ~bytes & kHighs;
  // The XOR turns a matching byte into zero, which reduces both character tests to the zero test.
  return (below_space | has_zero(bytes ^ (kOnes * '"')) | has_zero(bytes ^ (kOnes * '\\'))) != 0;
}

// A line break and the indentation of the common depths, appended in one piece.
constexpr std::size_t kIndentLevels = 32;
constexpr auto kLineStarts = [] {
  std::array<char, 1 + kIndentLevels * 2> text{};
  text.fill(' ');
  text[0] = '\n';
  return text;
}();

}  // namespace

void JsonWriter::newline_indent(std::size_t level) {
  if (level <= kIndentLevels) {
    // Level 32 uses the whole array, one newline and 64 spaces; deeper levels are built below.
    out_.append(kLineStarts.data(), 1 + level * 2);
    return;
  }
  out_ += '\n';
  out_.append(level * 2, ' ');
}

// Puts the separator before a value. After a key it does nothing but clear the flag, because key()
// has already written the comma and counted the member; at the top level there is nothing to
// separate.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count > 0) out_ += ',';
  if (pretty_) newline_indent(levels_.size());
  ++level.count;
}

void JsonWriter::key(std::string_view name) {
  // Needs an open object, since the stack must not be empty here.
  Level& level = levels_.back();
  if (level.count > 0) out_ += ',';
  if (pretty_) newline_indent(levels_.size());
  ++level.count;
  write_quoted(name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  levels_.push_back({});
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({});
}

void JsonWriter::end_object() {
  // Read before the pop discards the count. The bracket is then indented at the outer level, and
  // an empty object stays `{}`.
  bool had_members = levels_.back().count > 0;
  levels_.pop_back();
  if (pretty_ && had_members) newline_indent(levels_.size());
  out_ += '}';
}

void JsonWriter::end_array() {
  bool had_elements = levels_.back().count > 0;
  levels_.pop_back();
  if (pretty_ && had_elements) newline_indent(levels_.size());
  out_ += ']';
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void JsonWriter::integer(std::int64_t v) {
  before_value();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonWriter::unsigned_integer(std::uint64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonWriter::floating(double v) {
  before_value();
  // JSON has no spelling for these; they cannot come from reading JSON.
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  out_ += format_json_float(v);
}

void JsonWriter::string(std::string_view v) {
  before_value();
  write_quoted(v);
}

void JsonWriter::write_quoted(std::string_view s) {
  // Checked before the opening quote, so a refused string adds none of its own text, though a
  // comma or indentation may already be written.
  if (!is_valid_utf8(s)) throw JsonWriteError("string is not valid UTF-8");
  static const char kHex[] = "0123456789abcdef";
  out_ += '"';
  std::size_t run = 0;  // start of the pending run of bytes that need no escape
  std::size_t i = 0;
  while (i < s.size()) {
    // A clean word moves ahead by eight. A flagged one falls through to the byte test, which moves
    // by one, and the word test is tried again from there.
    if (s.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (!needs_escape(word)) {
        i += 8;
        continue;
      }
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    // Writes the bytes before the escaped one and restarts the run after it. For `a"b` this
    // appends `a` at i = 1 and sets `run` to 2, and the last append adds `b`.
    out_.append(s.data() + run, i - run);
    run = ++i;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xF];
    }
  }
  out_.append(s.data() + run, s.size() - run);
  out_ += '"';
}

// One body for both JSON types, which differ here only in the order their objects yield members.
template <class J>
void JsonWriter::write_value(const J& v) {
  switch (v.type()) {
    case J::value_t::null: null(); return;
    case J::value_t::boolean: boolean(v.template get<bool>()); return;
    case J::value_t::number_integer: integer(v.template get<std::int64_t>()); return;
    case J::value_t::number_unsigned: unsigned_integer(v.template get<std::uint64_t>()); return;
    case J::value_t::number_float: floating(v.template get<double>()); return;
    case J::value_t::string: string(v.template get_ref<const std::string&>()); return;
    // Over the containers themselves: the value's own iterators cost more than the writing.
    case J::value_t::array:
      begin_array();
      for (const J& element : v.template get_ref<const typename J::array_t&>()) write_value(element);
      end_array();
      return;
    case J::value_t::object:
      // A `Json` map holds its keys in byte order; an `OrderedJson` in the record's order.
      begin_object();
      for (const auto& member : v.template get_ref<const typename J::object_t&>()) {
        key(member.first);
        write_value(member.second);
      }
      end_object();
      return;
    default: throw JsonWriteError("value cannot be written as JSON");
  }
}

void JsonWriter::value(const Json& v) { write_value(v); }

void JsonWriter::value(const OrderedJson& v) { write_value(v); }

std::string pretty_json_text(const Json& value) {
  JsonWriter w(true);
  w.value(value);
  return w.take();
}

std::string compact_json_text(const Json& value) {
  JsonWriter w(false);
  w.value(value);
  return w.take();
}

std::string compact_json_text(const OrderedJson& value) {
  JsonWriter w(false);
  w.value(value);
  return w.take();
}

// Expects a finite value; floating() filters out the others first. The digits and the exponent are
// taken apart, then laid out again by the size of the number.
std::string format_json_float(double value) {
  // Shortest round-trip digits in scientific form, e.g. "1.2345e+02", "-1e-07".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  // The sign is already in `out`, so negative zero gives "-0.0".
  if (digits == "0") return out + "0.0";

  // value = digits × 10^k, and 10^(kk-1) <= value < 10^kk.
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;
  const int k = kk - length;
  // Whole numbers below 10^16. For 100.0 the digits are "1", kk = 3 and k = 2, so two zeros are
  // added to give "100.0".
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 123.45 has digits "12345" and kk = 3.
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // For 0.00012 the digits are "12" and kk = -3, so three zeros follow the point. The smallest
    // power of ten written this way is 0.00001.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    // The rest take an exponent without plus sign or padding: 1e16 gives "1e16", and 1.5e-7 gives
    // "1.5e-7".
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace velmor
