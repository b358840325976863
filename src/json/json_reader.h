#pragma once
// The strict JSON reader every stored file goes through: validated UTF-8, nothing but white
// space after the value, at most 128 levels of nesting, and, inside the objects of a record,
// a listed key given twice is an error while unlisted keys are skipped without being built.
// Numbers keep their kind: integers that fit 64 bits stay integers, the rest are doubles.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/json.h"

namespace velmor {

inline constexpr std::size_t kJsonMaxDepth = 128;

// A refusal of the reader; the text names the problem and, for file input, its line and column.
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Line and column (both from 1) of the last byte the reader had consumed; 0 when unknown.
struct JsonPosition {
  std::size_t line = 0;
  std::size_t column = 0;
};

// What the reader knows of a record: its listed keys, and which of them hold a nested record.
// Shapes are namespace-scope constants whose lists live as long as the program. Nothing of them
// is destroyed as the program ends, so threads still reading files then meet no freed memory.
struct JsonShape {
  std::initializer_list<std::string_view> keys;
  std::initializer_list<std::pair<std::string_view, const JsonShape*>> nested;

  bool lists(std::string_view key) const;
  const JsonShape* nested_shape(std::string_view key) const;
};
static_assert(std::is_trivially_destructible_v<JsonShape>);

// Where the keys of one record object were read, and where the object ended.
struct RecordMarks {
  std::vector<std::pair<std::string, JsonPosition>> keys;
  JsonPosition end;

  const JsonPosition* key_position(std::string_view key) const;
};

struct StrictJson {
  Json value;
  // Marks of every record object read under the shape, by key path: "" for the top record,
  // "layout" for the record under the key "layout", "a.b" deeper.
  std::map<std::string, RecordMarks, std::less<>> records;
};

// Reads one JSON document. With a shape, a top-level object is read as that record.
// Throws JsonReadError.
StrictJson parse_json_strict(std::string_view bytes, const JsonShape* shape = nullptr);

// Free-form document: duplicated keys keep the last value.
Json parse_json_value_strict(std::string_view bytes);

// Typed access to the members of one record object, with errors worded like the reader's.
// `marks` is null for values that did not come from text (command arguments).
class RecordReader {
 public:
  // Throws when `value` is not an object ("invalid type: ..., expected <expected>").
  RecordReader(const Json& value, const RecordMarks* marks, std::string_view expected);

  const Json* find(std::string_view key) const;  // null when absent
  const Json& require(std::string_view key) const;
  std::string string(std::string_view key) const;
  // Absent and null are both none.
  std::optional<std::string> optional_string(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;

  [[noreturn]] void fail_type(std::string_view key, const Json& value, std::string_view expected) const;
  [[noreturn]] void fail(std::string_view message, const JsonPosition* at) const;
  const RecordMarks* marks() const { return marks_; }

 private:
  const Json& object_;
  const RecordMarks* marks_;
};

// "string \"x\"", "integer `5`", "floating point `1.0`", "null", "a sequence", "a map".
std::string json_kind_text(const Json& value);

// Throws JsonReadError when `value` nests deeper than the limit (for values that were not read
// by this reader, such as command arguments).
void check_json_depth(const Json& value, std::size_t limit = kJsonMaxDepth);

}  // namespace velmor
