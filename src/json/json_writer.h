#pragma once
// The JSON writer of every stored file and record. Records are written member by member in
// their declared order; free-form values are written with object keys in byte order. Pretty
// text uses two spaces per level, "{}" and "[]" for empty containers and no final newline.
// Strings keep non-ASCII as UTF-8 and escape only the quotation mark, the backslash and control
// characters; they are checked with simdjson's UTF-8 test and scanned for escapes eight bytes at
// a time. Floats are written in the shortest form that reads back to the same value and always
// carry a fraction or an exponent ("100.0", "1e20").
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace velmor {

// A value the writer cannot express (a string that is not UTF-8, a binary value).
class JsonWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonWriter {
 public:
  explicit JsonWriter(bool pretty) : pretty_(pretty) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void null();
  void boolean(bool v);
  void integer(std::int64_t v);
  void unsigned_integer(std::uint64_t v);
  void floating(double v);
  void string(std::string_view v);
  void value(const Json& v);
  void value(const OrderedJson& v);

  // Room for this many bytes of text up front, so a large document is not copied as it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_indent(std::size_t level);
  void write_quoted(std::string_view s);
  template <class J>
  void write_value(const J& v);

  struct Level {
    std::size_t count = 0;
  };
  bool pretty_;
  bool after_key_ = false;
  std::vector<Level> levels_;
  std::string out_;
};

std::string pretty_json_text(const Json& value);
std::string compact_json_text(const Json& value);
std::string compact_json_text(const OrderedJson& value);

// The float form described above.
std::string format_json_float(double value);

}  // namespace velmor
