/*
 * Turns JSON text into a value through the library's event parser, then offers checked access to
 * the fields of a record. The iterator handed to the parser and the event handler share one
 * pointer to the end of the consumed input, which is how the handler can turn a key or a closing
 * brace into a line and column. Those positions are stored as marks beside the value. RecordReader
 * later takes the value together with its marks, so that a wrong type or a missing field found
 * after parsing can still name its place in the text.
 */
#include "json/json_reader.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <limits>

#include "json/json_writer.h"

namespace velmor {

bool JsonShape::lists(std::string_view key) const {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const JsonShape* JsonShape::nested_shape(std::string_view key) const {
  for (const auto& [name, shape] : nested)
    if (name == key) return shape;
  return nullptr;
}

// The handler also uses this as its duplicate test. The pointer leads into the `keys` vector, so
// it holds only until another key is added.
const JsonPosition* RecordMarks::key_position(std::string_view key) const {
  for (const auto& [name, position] : keys)
    if (name == key) return &position;
  return nullptr;
}

namespace {

std::string at_text(const JsonPosition* at) {
  if (!at || at->line == 0) return {};
  return fmt::format(" at line {} column {}", at->line, at->column);
}

// A character iterator that remembers how far the library's reader has consumed, so the
// handler can name the line and column of keys and object ends.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* p, const char** consumed) : p_(p), consumed_(consumed) {}
  reference operator*() const { return *p_; }
  // Copies carry the same `consumed_` pointer, so progress is recorded whichever copy the library
  // advances.
  TrackingIterator& operator++() {
    ++p_;
    *consumed_ = p_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const TrackingIterator& other) const { return p_ == other.p_; }
  bool operator!=(const TrackingIterator& other) const { return p_ != other.p_; }

 private:
  const char* p_;
  const char** consumed_;
};

// Builds the value from parser events; returning false from an event stops the parse. A key event
// prepares `slot_`, `next_shape_` or `skip_next_`, and the value event that follows uses them up.
// While something is being skipped no frame is pushed and nothing is built, though the library
// still checks the syntax.
class StrictSax {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  StrictSax(std::string_view input, const char** consumed, const JsonShape* shape, StrictJson& out)
      : input_(input), consumed_(consumed), next_shape_(shape), out_(out) {}

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return scalar(Json(v)); }
  bool string(string_t& v) { return scalar(Json(std::move(v))); }
  bool binary(binary_t&) { return fail("unexpected binary value"); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    // A skipped container has no frame, so `frames_.back()` would be the record around it and its
    // keys would be mistaken for that record's.
    if (skip_depth_ > 0) return true;
    Frame& f = frames_.back();
    if (f.marks) {
      // Unlisted keys leave before the duplicate test, so repeating one is no error.
      if (!f.shape->lists(k)) {
        skip_next_ = true;
        return true;
      }
      if (f.marks->key_position(k)) return fail(fmt::format("duplicate field `{}`", k));
      f.marks->keys.emplace_back(k, position());
      if (const JsonShape* nested = f.shape->nested_shape(k)) {
        next_shape_ = nested;
        // Builds the key of `records`: "layout" below the top record, then "layout.x" for a nested
        // record x inside it.
        next_path_ = f.path.empty() ? std::string(k) : f.path + "." + k;
      }
    }
    // A repeated key of free-form content replaces the earlier value.
    slot_ = &(*f.node)[k];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    std::string_view what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; keep its line and column.
    if (what.starts_with("[json.exception.")) {
      if (auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    if (error_.empty()) error_ = std::string(what);
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // One open container that is being built. `node` points into its parent, which gains no further
  // element or member until this frame is popped, so growth of a parent array cannot move it.
  // `shape` and `marks` are set together or both null.
  struct Frame {
    Json* node;
    const JsonShape* shape;  // set for record objects
    RecordMarks* marks;      // set for record objects
    std::string path;
  };

  JsonPosition position() const {
    std::size_t consumed = static_cast<std::size_t>(*consumed_ - input_.data());
    std::string_view done = input_.substr(0, consumed);
    std::size_t line = 1 + static_cast<std::size_t>(std::count(done.begin(), done.end(), '\n'));
    std::size_t last_newline = done.rfind('\n');
    std::size_t column = last_newline == std::string_view::npos ? consumed : consumed - last_newline - 1;
    return {line, column};
  }

  bool fail(std::string message) {
    JsonPosition at = position();
    error_ = message + at_text(&at);
    return false;
  }

  bool skipping() const { return skip_depth_ > 0 || skip_next_; }

  // Stores a value where the parse stands and returns its final address, which open() keeps as the
  // node to fill. Without a frame it is the root, in an array it is appended, and in an object it
  // goes to the slot that key() has just chosen.
  Json* place(Json value) {
    if (frames_.empty()) {
      out_.value = std::move(value);
      return &out_.value;
    }
    Frame& f = frames_.back();
    if (f.node->is_array()) {
      f.node->push_back(std::move(value));
      return &f.node->back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  bool scalar(Json value) {
    if (skipping()) {
      // The flag covers one value only; left set, it would swallow the next listed member too.
      skip_next_ = false;
      return true;
    }
    // If a key meant for a nested record holds null or a number, its shape must not pass to a
    // later object.
    next_shape_ = nullptr;
    place(std::move(value));
    return true;
  }

  bool open(bool object) {
    // Counted before the skip test, so skipped containers use up the limit as well: the 128th
    // level opens and the 129th fails.
    if (++depth_ > kJsonMaxDepth) return fail("recursion limit exceeded");
    if (skipping()) {
      skip_next_ = false;
      // From here the depth counter carries the skip, and close() brings it back to zero at the
      // matching bracket.
      ++skip_depth_;
      return true;
    }
    // An array takes no shape and the pending one is cleared below, so objects inside an array are
    // read as free-form content.
    const JsonShape* shape = object ? next_shape_ : nullptr;
    std::string path = frames_.empty() ? std::string() : next_path_;
    next_shape_ = nullptr;
    Json* node = place(object ? Json::object() : Json::array());
    RecordMarks* marks = nullptr;
    // Map entries stay in place as others are added, so the frame can keep this address until the
    // record closes.
    if (shape) marks = &out_.records[path];
    frames_.push_back(Frame{node, shape, marks, std::move(path)});
    return true;
  }

  bool close() {
    --depth_;
    // A skipped container pushed no frame, so popping one here would close the enclosing record
    // too early.
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    if (frames_.back().marks) frames_.back().marks->end = position();
    frames_.pop_back();
    return true;
  }

  std::string_view input_;
  const char** consumed_;
  const JsonShape* next_shape_;
  std::string next_path_;
  StrictJson& out_;
  std::vector<Frame> frames_;
  Json* slot_ = nullptr;
  std::size_t depth_ = 0;
  std::size_t skip_depth_ = 0;
  bool skip_next_ = false;
  std::string error_;
};

}  // namespace

StrictJson parse_json_strict(std::string_view bytes, const JsonShape* shape) {
  // The library would pass over a byte-order mark; a stored file must not start with one.
  if (bytes.starts_with("\xEF\xBB\xBF")) throw JsonReadError("expected value at line 1 column 1");
  StrictJson out;
  const char* consumed = bytes.data();
  StrictSax sax(bytes, &consumed, shape, out);
  // Both ends are given the same `consumed`, but only the one the parser advances changes it.
  TrackingIterator first(bytes.data(), &consumed), last(bytes.data() + bytes.size(), &consumed);
  bool ok = Json::sax_parse(first, last, &sax, nlohmann::json::input_format_t::json, /*strict=*/true);
  if (!ok) throw JsonReadError(sax.error().empty() ? "invalid JSON" : sax.error());
  return out;
}

Json parse_json_value_strict(std::string_view bytes) { return std::move(parse_json_strict(bytes).value); }

std::string json_kind_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", format_json_float(value.get<double>()));
    case Json::value_t::string: return fmt::format("string {}", compact_json_text(value));
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    default: return "an unsupported value";
  }
}

// Keeps a reference to the value and the pointer to its marks, so both must outlive the reader.
RecordReader::RecordReader(const Json& value, const RecordMarks* marks, std::string_view expected)
    : object_(value), marks_(marks) {
  if (!value.is_object()) throw JsonReadError(fmt::format("invalid type: {}, expected {}", json_kind_text(value), expected));
}

void RecordReader::fail(std::string_view message, const JsonPosition* at) const {
  throw JsonReadError(std::string(message) + at_text(at));
}

// Adds the position of the key, not of the value, and no position when there are no marks.
void RecordReader::fail_type(std::string_view key, const Json& value, std::string_view expected) const {
  fail(fmt::format("invalid type: {}, expected {}", json_kind_text(value), expected),
       marks_ ? marks_->key_position(key) : nullptr);
}

const Json* RecordReader::find(std::string_view key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

const Json& RecordReader::require(std::string_view key) const {
  if (const Json* v = find(key)) return *v;
  // An absent key has no position of its own, so the end of the object is reported.
  fail(fmt::format("missing field `{}`", key), marks_ ? &marks_->end : nullptr);
}

std::string RecordReader::string(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_string()) fail_type(key, v, "a string");
  return v.get<std::string>();
}

std::optional<std::string> RecordReader::optional_string(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) fail_type(key, *v, "a string");
  return v->get<std::string>();
}

// Accepts both integer kinds, since a value not read from text may hold a small positive number as
// signed. 4294967295 passes, while -1 and 4294967296 are reported as out of range. A float such as
// 5.0 is a type error, even with a whole value.
std::uint32_t RecordReader::u32(std::string_view key) const {
  const Json& v = require(key);
  const JsonPosition* at = marks_ ? marks_->key_position(key) : nullptr;
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) fail(fmt::format("invalid value: integer `{}`, expected u32", n), at);
    return static_cast<std::uint32_t>(n);
  }
  // The library counts unsigned numbers as integers too; those have returned or thrown above, so
  // only signed ones get here.
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0 || n > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
      fail(fmt::format("invalid value: integer `{}`, expected u32", n), at);
    return static_cast<std::uint32_t>(n);
  }
  fail_type(key, v, "u32");
}

namespace {

// Over the containers themselves, descending only into containers: a page's tree has thousands
// of leaves, and the value's own iterators cost several times the test.
bool deeper_than(const Json& value, std::size_t remaining) {
  if (!value.is_structured()) return false;
  // With a limit of 1, `[1]` passes, while the inner array of `[[]]` arrives with nothing
  // remaining and is too deep. Stopping here also bounds the recursion, however deep the value
  // goes.
  if (remaining == 0) return true;
  if (value.is_array()) {
    for (const Json& child : value.get_ref<const Json::array_t&>())
      if (child.is_structured() && deeper_than(child, remaining - 1)) return true;
    return false;
  }
  for (const auto& member : value.get_ref<const Json::object_t&>())
    if (member.second.is_structured() && deeper_than(member.second, remaining - 1)) return true;
  return false;
}

}  // namespace

void check_json_depth(const Json& value, std::size_t limit) {
  // A container at nesting level limit + 1 is one too many.
  if (deeper_than(value, limit)) throw JsonReadError("recursion limit exceeded");
}

}  // namespace velmor
