/*
 * Turns a command's JSON arguments into typed values, or into a refusal naming the key and
 * command. parse_args_text runs ArgsSax over the text, which builds the value tree and collects
 * the requested byte arrays in a separate map. CommandArgs then looks keys up in the tree, except
 * that byte_list and take_byte_list try the map first. The read helpers see only a value, so they
 * throw std::invalid_argument, and the CommandArgs methods turn that into an ArgumentError.
 */
#include "shell/command_args.h"

#include "shell/long_string_values.h"

#include <fmt/format.h>
#include <limits>

namespace velmor {

namespace {

std::string json_type_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string: return fmt::format("string {}", value.dump());
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    default: return "an unsupported value";
  }
}

std::string mismatch(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_type_text(value), expected);
}

std::string read_string(const Json& value) {
  if (!value.is_string()) throw std::invalid_argument(mismatch(value, "a string"));
  return value.get<std::string>();
}

bool read_flag(const Json& value) {
  if (!value.is_boolean()) throw std::invalid_argument(mismatch(value, "a boolean"));
  return value.get<bool>();
}

// Non-negative integers in JSON text arrive as unsigned, so the signed branch meets negatives and
// values built from signed integers in code. A number written 1.0 is a float and is refused, as is
// an integer too large for 64 bits, which the library reads as a float.
std::uint64_t read_count(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n < 0) throw std::invalid_argument(fmt::format("invalid value: integer `{}`, expected u64", n));
    return static_cast<std::uint64_t>(n);
  }
  throw std::invalid_argument(mismatch(value, "u64"));
}

std::vector<std::string> read_text_list(const Json& value) {
  if (!value.is_array()) throw std::invalid_argument(mismatch(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) out.push_back(read_string(item));
  return out;
}

}  // namespace

// A missing key, an explicit null and arguments that are not an object all read as absent. Raw
// bytes throw instead, so such a call cannot pass for one that left the key out.
const Json* CommandArgs::optional(std::string_view key) const {
  if (args_ == nullptr)
    throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: expected a value for key `{}`, "
                                    "but the call carried raw bytes",
                                    key, command_, key));
  if (!args_->is_object()) return nullptr;
  auto it = args_->find(key);
  if (it == args_->end() || it->is_null()) return nullptr;
  return &*it;
}

// A null stored under the key is returned, not treated as missing, so a typed reader refuses it
// with a reason such as "invalid type: null, expected a string".
const Json& CommandArgs::required(std::string_view key) const {
  if (args_ == nullptr) optional(key);  // throws the raw-bytes reason
  if (args_->is_object()) {
    auto it = args_->find(key);
    if (it != args_->end()) return *it;
  }
  throw ArgumentError(fmt::format("command {} missing required key {}", command_, key));
}

ArgumentError CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
}

// The expression must run inside the try, and key comes from the enclosing function. Only
// std::invalid_argument is caught: the ArgumentError for a missing key is a std::runtime_error and
// passes through with its own wording.
#define VELMOR_DECODE(expr)                       \
  try {                                           \
    return expr;                                  \
  } catch (const std::invalid_argument& e) {      \
    throw invalid(key, e.what());                 \
  }

std::string CommandArgs::text(std::string_view key) const { VELMOR_DECODE(read_string(required(key))) }

std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  VELMOR_DECODE(read_string(*v))
}

bool CommandArgs::flag(std::string_view key) const { VELMOR_DECODE(read_flag(required(key))) }

std::optional<bool> CommandArgs::optional_flag(std::string_view key) const {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  VELMOR_DECODE(read_flag(*v))
}

std::uint64_t CommandArgs::count(std::string_view key) const { VELMOR_DECODE(read_count(required(key))) }

std::optional<std::uint64_t> CommandArgs::optional_count(std::string_view key) const {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  VELMOR_DECODE(read_count(*v))
}

std::vector<std::string> CommandArgs::text_list(std::string_view key) const {
  VELMOR_DECODE(read_text_list(required(key)))
}

std::optional<std::vector<std::string>> CommandArgs::optional_text_list(std::string_view key) const {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  VELMOR_DECODE(read_text_list(*v))
}

// Uses the side map when the parser captured the key, otherwise the tree, with the same refusals
// either way: 300 fails as "expected u8", but -1 as "expected u64", because read_count refuses it
// before the range check.
std::vector<std::uint8_t> CommandArgs::byte_list(std::string_view key) const {
  if (byte_lists_) {
    if (auto it = byte_lists_->find(key); it != byte_lists_->end()) {
      if (it->second.refusal) throw invalid(key, *it->second.refusal);
      const std::string& bytes = it->second.bytes;
      return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
  }
  const Json& value = required(key);
  if (!value.is_array()) throw invalid(key, mismatch(value, "a sequence"));
  std::vector<std::uint8_t> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    std::uint64_t n;
    try {
      n = read_count(item);
    } catch (const std::invalid_argument& e) {
      throw invalid(key, e.what());
    }
    if (n > 255) throw invalid(key, fmt::format("invalid value: integer `{}`, expected u8", n));
    out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

// The map entry stays after its bytes are moved out, so a second read would find the entry without
// its contents. With no entry, the bytes are copied from the tree, which stays intact.
std::string CommandArgs::take_byte_list(std::string_view key) {
  if (byte_lists_) {
    if (auto it = byte_lists_->find(key); it != byte_lists_->end()) {
      if (it->second.refusal) throw invalid(key, *it->second.refusal);
      return std::move(it->second.bytes);
    }
  }
  std::vector<std::uint8_t> bytes = byte_list(key);
  return std::string(bytes.begin(), bytes.end());
}

namespace {

struct NestingTooDeep {};

// The tree the library's own reader builds (a key given twice keeps its later value), with the
// nesting limit, and with each string moved out of the reader rather than copied (a page's text
// is not held twice); the byte lists are read on the side: an array under one of the keys at
// the top level of an object is never made into values.
class ArgsSax {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  ArgsSax(Json& root, ByteListArgs& lists, std::span<const std::string_view> keys, int max_depth, std::size_t text_size)
      : root_(root), lists_(lists), keys_(keys), max_depth_(max_depth), text_size_(text_size) {}

  bool null() { return capturing() ? refuse_element(Json(nullptr)) : put(Json(nullptr)); }
  bool boolean(bool v) { return capturing() ? refuse_element(Json(v)) : put(Json(v)); }
  bool number_integer(number_integer_t v) { return capturing() ? refuse_element(Json(v)) : put(Json(v)); }
  // In [1,300,2] the 1 is stored, 300 sets the refusal and drops the bytes, and 2 is skipped
  // because a refusal stands. Numbers inside a nested container are ignored, since the container
  // itself was already refused.
  bool number_unsigned(number_unsigned_t v) {
    if (!capturing()) return put(Json(v));
    if (nested_ > 0) return true;
    if (v > 255) return refuse_reason(fmt::format("invalid value: integer `{}`, expected u8", v));
    if (!list_->refusal) list_->bytes.push_back(static_cast<char>(v));
    return true;
  }
  bool number_float(number_float_t v, const string_t&) { return capturing() ? refuse_element(Json(v)) : put(Json(v)); }
  // string_place_ counts string values, not keys, and counts them inside a byte list too, because
  // lifted_ refers to strings by that number. With lifted places 1 and 4, strings 0, 2 and 3 keep
  // the text just read. next_lifted_ only moves forward, so the pairs must be in ascending order.
  bool string(string_t& v) {
    if (lifted_ != nullptr && next_lifted_ < lifted_->size() && (*lifted_)[next_lifted_].first == string_place_) {
      v = std::move((*lifted_)[next_lifted_].second);
      ++next_lifted_;
    }
    ++string_place_;
    return capturing() ? refuse_element(Json(v)) : put(Json(std::move(v)));
  }
  // The long string values taken out of the text read, put back in their places.
  void put_back(std::vector<std::pair<std::size_t, std::string>>* lifted) { lifted_ = lifted; }
  bool binary(binary_t& v) { return capturing() ? true : put(Json(Json::binary_t(v))); }

  // With a limit of 128, the 129th open container throws. depth_ and containers_ follow every
  // container, but stack_ holds only those in the tree, so containers inside a byte list leave it
  // unchanged.
  bool start_object(std::size_t) {
    if (depth_ >= max_depth_) throw NestingTooDeep{};
    pending_key_.reset();
    ++depth_;
    containers_.push_back(true);
    if (capturing()) {
      // nested_ is already 1 when refuse_element runs, which is why that function exempts
      // containers from its nested check.
      if (nested_++ == 0) refuse_element(Json::object());
      return true;
    }
    stack_.push_back(put_container(Json::object()));
    return true;
  }
  bool end_object() {
    --depth_;
    containers_.pop_back();
    if (capturing()) {
      --nested_;
      return true;
    }
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ >= max_depth_) throw NestingTooDeep{};
    std::optional<std::string> under_key = std::move(pending_key_);
    pending_key_.reset();
    ++depth_;
    containers_.push_back(false);
    if (capturing()) {
      if (nested_++ == 0) refuse_element(Json::array());
      return true;
    }
    // depth_ already counts this array, so 2 means it sits directly in the top-level object. The
    // erase removes the null that key() placed in the tree, or an earlier value of the key;
    // element_ is not used again until the next key sets it.
    if (under_key && depth_ == 2) {
      // An array under a byte-list key: read on the side, and the later value of a key given
      // twice wins, as in the tree. Reserved from the text's length (two bytes of text at least
      // per element): only the pages written to become memory.
      root_.erase(*under_key);
      list_ = &lists_.insert_or_assign(*under_key, ByteListArg{}).first->second;
      list_->bytes.reserve(text_size_ / 2 + 1);
      return true;
    }
    stack_.push_back(put_container(Json::array()));
    return true;
  }
  // At nested_ 0 the bracket closes the byte list itself, and clearing list_ sends later values to
  // the tree again. That array was never pushed on stack_, so nothing is popped for it.
  bool end_array() {
    --depth_;
    containers_.pop_back();
    if (capturing()) {
      if (nested_ > 0)
        --nested_;
      else
        list_ = nullptr;
      return true;
    }
    stack_.pop_back();
    return true;
  }
  // pending_key_ says that the next value belongs to a byte-list key. Clearing it at each key
  // matters after a scalar: in {"data":5,"other":[1]} with data requested, the array under other
  // must go to the tree.
  bool key(string_t& k) {
    if (capturing()) return true;
    pending_key_.reset();
    if (depth_ == 1 && containers_.back()) {
      for (std::string_view wanted : keys_) {
        if (k != wanted) continue;
        // A later value under the key replaces an earlier array read on the side.
        lists_.erase(k);
        pending_key_ = k;
        break;
      }
    }
    element_ = &(*stack_.back())[k];
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  std::optional<std::string> error_;

 private:
  bool capturing() const { return list_ != nullptr; }
  // Puts a value where the reader stands: the root, the end of the open array, or under the
  // last key of the open object.
  Json* put_container(Json&& value) {
    // The pointers in stack_ and element_ stay valid because a container changes only while it is
    // the innermost open one; a parent is not resized until its child has closed.
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(value));
      return &top.back();
    }
    *element_ = std::move(value);
    return element_;
  }
  bool put(Json&& value) {
    put_container(std::move(value));
    return true;
  }
  // The first refusal stands, so the caller hears about the earliest bad element.
  bool refuse_reason(std::string reason) {
    if (!list_->refusal) {
      list_->refusal = std::move(reason);
      list_->bytes = std::string();
    }
    return true;
  }
  // Matches the wording of read_count, so -1 gives "invalid value" while 1.5 gives "invalid type".
  bool refuse_element(const Json& value) {
    if (nested_ > 0 && !(value.is_array() || value.is_object())) return true;
    if (value.is_number_integer() && !value.is_number_unsigned())
      return refuse_reason(fmt::format("invalid value: integer `{}`, expected u64", value.get<std::int64_t>()));
    return refuse_reason(mismatch(value, "u64"));
  }

  Json& root_;
  ByteListArgs& lists_;
  std::span<const std::string_view> keys_;
  int max_depth_;
  std::size_t text_size_;
  int depth_ = 0;
  std::vector<bool> containers_;  // true: object
  std::vector<Json*> stack_;      // the open containers of the tree
  Json* element_ = nullptr;       // the value under the last key read
  std::optional<std::string> pending_key_;
  ByteListArg* list_ = nullptr;
  int nested_ = 0;  // containers open inside the byte list
  std::vector<std::pair<std::size_t, std::string>>* lifted_ = nullptr;
  std::size_t next_lifted_ = 0;
  std::size_t string_place_ = 0;
};

// Below this, a text's strings are read by the library as they are.
constexpr std::size_t kLongStringValue = 64 * 1024;

// A refusal can come from parse_error, which stores the library's text and stops the read, from
// the nesting limit, or from a library exception caught here. Strings are moved out of lifted, so
// it serves for one read only.
std::variant<ParsedArgs, std::string> read_args(std::string_view text, std::span<const std::string_view> byte_list_keys,
                                                int max_depth, LiftedStrings* lifted) {
  ParsedArgs parsed;
  ArgsSax sax(parsed.object, parsed.byte_lists, byte_list_keys, max_depth, text.size());
  if (lifted != nullptr) sax.put_back(&lifted->values);
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &sax)) {
      if (sax.error_) return *sax.error_;
      return std::string("the argument text could not be read");
    }
  } catch (const NestingTooDeep&) {
    return fmt::format("JSON nesting is deeper than {} levels", max_depth);
  } catch (const Json::exception& e) {
    return std::string(e.what());
  }
  return parsed;
}

}  // namespace

// Texts of 64 KiB or more are first read as a skeleton with their long strings set aside. If
// lifting gives nothing, or the skeleton is refused, the original text is read in full.
std::variant<ParsedArgs, std::string> parse_args_text(std::string_view text, std::span<const std::string_view> byte_list_keys,
                                                      int max_depth) {
  if (text.size() >= kLongStringValue) {
    if (auto lifted = lift_long_string_values(text, kLongStringValue)) {
      auto parsed = read_args(lifted->skeleton, byte_list_keys, max_depth, &*lifted);
      if (std::holds_alternative<ParsedArgs>(parsed)) return parsed;
      // A refusal is told in the words, and at the place, the whole text gives.
    }
  }
  return read_args(text, byte_list_keys, max_depth, nullptr);
}

}  // namespace velmor
